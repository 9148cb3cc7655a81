#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sp::test {

// Builds a topsim world folder from small tables, so a test's fixture reads as its data:
//   WorldBuilder w;
//   w.shop({"店主", "shop.taobao.com", 3}).items("店主", {{101, "纯棉T恤"}, {102, "短袖"}});
//   w.write(dir.path());
// The app key 21000001 with the demo world's secret is always there.
class WorldBuilder final
{
public:
    struct ShopRow
    {
        QString nick;
        QString host;
        int layout = 0;
        // Other sellers' sessions (and calls without one) see the shop's merchant codes.
        bool sharesCodes = false;
    };
    struct ItemRow
    {
        qint64 numIid = 0;
        QString title;
        QString price = QStringLiteral("10.00");
        qint64 num = 1; // replaced by the SKUs' sum when the item has SKUs
        QString approveStatus = QStringLiteral("onsale");
        QString outerId;
        QString propsName = {};     // pid:vid:name:value;...
        QString propertyAlias = {}; // pid:vid:alias;...
        int isFenxiao = -1;         // -1: the answers carry no is_fenxiao
    };
    struct SkuRow
    {
        qint64 numIid = 0;
        qint64 skuId = 0;
        QString propertiesName; // pid:vid:name:value;...
        qint64 quantity = 0;
        QString outerId;
        QString price = {}; // empty: the item's
    };
    struct SellerRow
    {
        QString nick;
        QString password;
        QString session; // a fixed session key, or empty
        QString scope = QStringLiteral("item");
    };
    // A shop's search pages: pinned items, the stated count, a page past the end, bare links.
    struct SearchRow
    {
        QString nick;
        QList<qint64> pinned;
        int announced = -1;
        QString pastEnd = QStringLiteral("empty");
        bool bareLinks = false;
    };

    static constexpr const char *kAppKey = "21000001";
    static constexpr const char *kSecret = "5f3c9a1e7b2d4c6e8a0f1b3d5c7e9a2b";

    WorldBuilder &shop(const ShopRow &row);
    WorldBuilder &items(const QString &nick, const QList<ItemRow> &rows);
    // n generated items (ids from firstId, titles "<prefix> <i>"), for paging.
    WorldBuilder &manyItems(const QString &nick, int n, qint64 firstId,
                            const QString &titlePrefix = QStringLiteral("商品"));
    WorldBuilder &skus(const QList<SkuRow> &rows);
    WorldBuilder &sellers(const QList<SellerRow> &rows);
    WorldBuilder &search(const SearchRow &row);

    // Writes appkeys.json, sellers.json and shops/*.json. Returns an empty text on success.
    QString write(const QString &folder) const;

private:
    struct ShopData
    {
        ShopRow shop;
        QList<ItemRow> items;
        SearchRow search;
        bool hasSearch = false;
    };
    ShopData *find(const QString &nick);

    QList<ShopData> m_shops;
    QList<SkuRow> m_skus;
    QList<SellerRow> m_sellers;
    QString m_error;
};

} // namespace sp::test
