#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace sp::sim {

struct Sku
{
    qint64 skuId = 0;
    QString properties;     // pid:vid;pid:vid
    QString propertiesName; // pid:vid:name:value;...
    qint64 quantity = 0;
    QString price; // decimal text with two places
    QString outerId;
};

struct Item
{
    qint64 numIid = 0;
    QString nick;
    QString title;
    QString outerId;
    QString price;
    qint64 num = 0; // the sum of the SKU quantities when the item has SKUs
    qint64 soldQuantity = 0;
    QString approveStatus; // "onsale" or "instock"
    // Why an instock item is in the warehouse, as taobao.items.inventory.get's banner names
    // it: "off_shelf" (delisted by the seller; empty means this), "never_on_shelf",
    // "regular_shelved" (planned: list_time lies ahead) or "violation_off_shelf". An instock
    // item with num 0 is "sold_out" whatever this says.
    QString shelf;
    QString listTime; // yyyy-MM-dd HH:mm:ss
    QString delistTime;
    QString propsName;
    QString propertyAlias;
    int isFenxiao = 0;
    int validThru = 7;
    bool hasShowcase = false;
    QString sellerCids;
    QString modified;
    QList<Sku> skus;
    // Planned listing (定时上架): an instock item goes on sale when the shop's clock reaches
    // its list_time.
    bool listPlanned = false;
    // Taken off sale by the platform for a violation: the seller cannot list it again.
    bool violation = false;

    void recountNum();
    // A warehouse category as the world file or a test gives it: a planned or violation
    // category sets the flags the listing rules read.
    void setShelf(const QString &value)
    {
        shelf = value;
        listPlanned = value == u"regular_shelved";
        violation = value == u"violation_off_shelf";
    }
};

// How a shop's search pages misbehave, as real shops do.
struct SearchOptions
{
    QList<qint64> pinned; // items shown above the results on every page, found or not
    int announced = -1;   // the count and page count the page states; -1: the real ones
    QString pastEnd = QStringLiteral("empty"); // a page past the last: empty, last or first
    bool bareLinks = false; // links end with the id (nothing follows it in the address)

    bool isDefault() const
    {
        return pinned.isEmpty() && announced < 0 && pastEnd == u"empty" && !bareLinks;
    }
};

// One shop: its items and how its web pages look.
struct Shop
{
    QString nick;
    QString host; // e.g. supplier.taobao.com; the shop's pages live below /shop/<host>/
    int layout = 0; // 0 普通C店, 1 旧版C店, 2 天猫商城, 3 新版旺铺, 4 天猫商城(旺铺)
    // The shop lets the application see its merchant codes in answers about its items to
    // other sellers (a supplier who authorised the application, or the seller's own second
    // shop). Without it the item methods leave outer_id out of such answers.
    bool sharesCodes = false;
    QList<Item> items;
    SearchOptions search;
};

struct LoginFlags
{
    bool captcha = false;      // the login page asks for a verification code once
    bool secondVerify = false; // the container asks for a second verification once
    bool confirm = false;      // the container asks to confirm the authorisation once
};

struct Seller
{
    QString nick;
    QString password;
    LoginFlags login;
    // The short authorisation's lifetime in seconds (w2_expires_in of top_parameters) for a
    // login with the scope item,usergrade; real answers show 1800 (0 without that scope). The
    // sandbox's own: the default 1800 when the world file does not set it.
    qint64 priceRightsSecs = 1800;
};

struct AppKey
{
    QString key;
    QString secret;
    QStringList deniedNicks; // users this application may not act for
};

struct Session
{
    QString key;
    QString nick;
    QString appKey;
    bool priceRights = false; // obtained with the scope item,usergrade
    QDateTime expiresAt;      // UTC; invalid for a fixed session of the world, which never expires
    // UTC end of the price rights (the w2 level); invalid: they last as long as the session.
    QDateTime priceRightsUntil = QDateTime();

    bool expired(const QDateTime &nowUtc) const
    {
        return expiresAt.isValid() && nowUtc >= expiresAt;
    }
};

// Files the maker's web service serves: the tips text and the update server.
struct Site
{
    QString tips;
    QString version;
    // The program file under this platform's name, as Update asks for it.
#ifdef Q_OS_WIN
    QString programFileName = QStringLiteral("StockPilot.exe");
#else
    QString programFileName = QStringLiteral("StockPilot");
#endif
    QString programFilePath; // absolute; empty means a generated file of programFileSize bytes
    qint64 programFileSize = 4096;
};

struct World
{
    QString folder;
    QList<Shop> shops;
    QList<Seller> sellers;
    QList<AppKey> appKeys;
    QHash<QString, Session> sessions;
    Site site;

    // Loads appkeys.json, sellers.json, site.json and shops/*.json from folder.
    // Returns an empty text on success, else what is wrong.
    QString load(const QString &worldFolder);
    // Writes the same layout (used by the generator).
    QString save(const QString &worldFolder) const;

    const AppKey *appKey(const QString &key) const;
    const Seller *seller(const QString &nick) const;
    Shop *shopOfNick(const QString &nick);
    Shop *shopOfHost(const QString &host);
    Item *item(qint64 numIid);
    // Whether an answer to this session (none for a call without one) may carry the item's
    // merchant codes: the item's own seller, or a shop that shares its codes.
    bool codesVisible(const Item &it, const Session *session);
    const Session *session(const QString &key) const;
    // A fresh session that expires expiresInSecs from now.
    QString newSession(const QString &nick, const QString &appKey, bool priceRights,
                       qint64 expiresInSecs);
    // The shop's clock runs this many seconds ahead of the gateway's (POST /__sim/clock), so
    // a planned listing time can be reached without waiting; signatures keep the real time.
    qint64 clockShiftSecs = 0;
    QDateTime shopClock(const QDateTime &gatewayClock) const
    {
        return gatewayClock.addSecs(clockShiftSecs);
    }
    // Planned items whose list_time the shop's clock has reached go on sale.
    void runListingPlans(const QDateTime &shopNow);

    // Sessions live for a day unless a test or the container says otherwise.
    static constexpr qint64 kSessionLifetimeSecs = 86400;
};

} // namespace sp::sim
