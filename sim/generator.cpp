#include "generator.h"

#include "world.h"

#include <QDateTime>

namespace sp::sim {

namespace {

const char *const colours[] = {"白色", "黑色", "红色", "蓝色", "灰色", "粉色", "绿色", "黄色"};
const char *const sizes[] = {"S", "M", "L", "XL", "XXL"};

QString sizeName(int s)
{
    return s < 5 ? QLatin1String(sizes[s]) : QStringLiteral("F%1").arg(s);
}

// One item of a generated shop: sizes of one colour; both shops share the merchant
// codes, the colours, the sizes and the article numbers so that every association pairs them.
Item makeItem(qint64 numIid, int index, const QString &nick, qint64 firstSkuId, int quantitySeed,
              int skuCount, bool onsale)
{
    Item it;
    it.numIid = numIid;
    it.nick = nick;
    const QString code = QStringLiteral("B%1").arg(index, 6, 10, QLatin1Char('0'));
    const QString colour = QString::fromUtf8(colours[index % 8]);
    it.title = QStringLiteral("基准测试商品 %1 %2").arg(code, colour);
    it.outerId = code;
    it.price = QString::number(50 + index % 200, 'f', 2);
    it.approveStatus = onsale ? QStringLiteral("onsale") : QStringLiteral("instock");
    it.num = (index * 7 + quantitySeed) % 50;
    it.listTime = QStringLiteral("2024-03-01 08:00:00");
    it.delistTime = QStringLiteral("2024-03-08 08:00:00");
    it.propsName =
        QStringLiteral("20000:3275069:品牌:基准;13021751:%1:货号:%2").arg(900000 + index).arg(code);
    it.modified = it.listTime;
    const int colourVid = 28320 + index % 8;
    for (int s = 0; s < skuCount; ++s) {
        Sku sku;
        sku.skuId = firstSkuId + s;
        sku.properties = QStringLiteral("1627207:%1;20509:%2").arg(colourVid).arg(28314 + s);
        sku.propertiesName = QStringLiteral("1627207:%1:颜色分类:%2;20509:%3:尺码:%4")
                                 .arg(colourVid)
                                 .arg(colour)
                                 .arg(28314 + s)
                                 .arg(sizeName(s));
        sku.quantity = (index * 7 + s * 3 + quantitySeed) % 50;
        sku.price = it.price;
        sku.outerId = code + QLatin1Char('-') + sizeName(s);
        it.skus.append(sku);
    }
    it.recountNum();
    return it;
}

} // namespace

QString Generator::write(const QString &folder, const Options &options)
{
    World w;
    w.appKeys.append(
        {QStringLiteral("21000001"), QStringLiteral("5f3c9a1e7b2d4c6e8a0f1b3d5c7e9a2b"), {}});
    w.sellers.append({QStringLiteral("bench-supplier"), QStringLiteral("bench123"), {}});
    w.sellers.append({QStringLiteral("bench-seller"), QStringLiteral("bench123"), {}});
    w.sessions.insert(QStringLiteral("bench-seller-session"),
                      Session{QStringLiteral("bench-seller-session"),
                              QStringLiteral("bench-seller"), QStringLiteral("21000001"), true,
                              QDateTime()});
    if (options.items < 0 || options.skusPerItem < 0 || options.warehouse < 0 ||
        options.warehouse > options.items || options.layout < 0 || options.layout > 4)
        return QStringLiteral("items, SKUs per item and warehouse must be 0 or more, warehouse "
                              "at most items, layout 0 to 4");
    // The benchmark supplier shares its merchant codes, so the two shops pair by code.
    Shop source{QStringLiteral("bench-supplier"),
                QStringLiteral("benchsupplier.taobao.com"),
                options.layout,
                true,
                {},
                {}};
    Shop target{QStringLiteral("bench-seller"),
                QStringLiteral("benchseller.taobao.com"),
                options.layout,
                false,
                {},
                {}};
    const int onsale = options.items - options.warehouse;
    // Ids leave room for up to 1000 SKUs an item.
    for (int i = 0; i < options.items; ++i) {
        source.items.append(makeItem(10000000 + i, i, source.nick, 100000000 + qint64(i) * 1000, 0,
                                     options.skusPerItem, i < onsale));
        target.items.append(makeItem(20000000 + i, i, target.nick, 200000000 + qint64(i) * 1000, 11,
                                     options.skusPerItem, i < onsale));
    }
    // The warehouse items (the last ones) cycle through the categories; their codes are the
    // source items' codes, so every warehouse join finds them.
    const QDateTime planned(QDate::currentDate().addDays(options.planDays), QTime(8, 0));
    for (int i = onsale; i < options.items; ++i) {
        Item &it = target.items[i];
        switch ((i - onsale) % 5) {
        case 0:
            it.setShelf(QStringLiteral("off_shelf"));
            break;
        case 1:
            it.setShelf(QStringLiteral("never_on_shelf"));
            break;
        case 2:
            it.setShelf(QStringLiteral("regular_shelved"));
            it.listTime = planned.addSecs(qint64(i - onsale) * 60)
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            break;
        case 3:
            it.setShelf(QStringLiteral("violation_off_shelf"));
            break;
        case 4:
            for (Sku &s : it.skus)
                s.quantity = 0;
            it.num = 0;
            it.recountNum();
            break;
        }
    }
    w.shops = {source, target};
    return w.save(folder);
}

} // namespace sp::sim
