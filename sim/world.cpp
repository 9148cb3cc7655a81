#include "world.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>

namespace sp::sim {

namespace {

QString text(const QJsonObject &o, const char *key, const QString &fallback = QString())
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return fallback;
}

qint64 integer(const QJsonObject &o, const char *key, qint64 fallback = 0)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble())
        return v.toInteger(fallback);
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? n : fallback;
    }
    return fallback;
}

// Prices are kept as the gateway shows them: two decimal places.
QString price(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    const double d = v.isString() ? v.toString().toDouble() : v.toDouble();
    return QString::number(d, 'f', 2);
}

QString readJson(const QString &path, QJsonDocument &doc)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(path);
    QJsonParseError err;
    doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError)
        return QStringLiteral("%1: %2 at offset %3").arg(path, err.errorString()).arg(err.offset);
    return {};
}

QString writeJson(const QString &path, const QJsonDocument &doc)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1").arg(path);
    f.write(doc.toJson(QJsonDocument::Indented));
    return f.commit() ? QString() : QStringLiteral("cannot write %1").arg(path);
}

Item itemFromJson(const QJsonObject &o, const QString &nick)
{
    Item it;
    it.numIid = integer(o, "num_iid");
    it.nick = nick;
    it.title = text(o, "title");
    it.outerId = text(o, "outer_id");
    it.price = price(o, "price");
    it.num = integer(o, "num");
    it.soldQuantity = integer(o, "sold_quantity");
    it.approveStatus = text(o, "approve_status", QStringLiteral("onsale"));
    it.setShelf(text(o, "shelf"));
    // A saved sandbox keeps the flags the listing methods set, whatever the category says.
    if (o.contains(QLatin1String("list_planned")))
        it.listPlanned = o.value(QLatin1String("list_planned")).toBool();
    if (o.contains(QLatin1String("violation")))
        it.violation = o.value(QLatin1String("violation")).toBool();
    it.listTime = text(o, "list_time", QStringLiteral("2024-01-01 08:00:00"));
    it.delistTime = text(o, "delist_time", QStringLiteral("2024-01-08 08:00:00"));
    it.propsName = text(o, "props_name");
    it.propertyAlias = text(o, "property_alias");
    // Absent means the answers leave the field out (-1), as the gateway does for a value the
    // item never had.
    it.isFenxiao = int(integer(o, "is_fenxiao", -1));
    it.validThru = int(integer(o, "valid_thru", 7));
    it.hasShowcase = o.value(QLatin1String("has_showcase")).toBool();
    it.sellerCids = text(o, "seller_cids");
    it.modified = text(o, "modified", it.listTime);
    const QJsonArray skus = o.value(QLatin1String("skus")).toArray();
    for (const QJsonValue &sv : skus) {
        const QJsonObject so = sv.toObject();
        Sku s;
        s.skuId = integer(so, "sku_id");
        s.properties = text(so, "properties");
        s.propertiesName = text(so, "properties_name");
        s.quantity = integer(so, "quantity");
        s.price = so.contains(QLatin1String("price")) ? price(so, "price") : it.price;
        s.outerId = text(so, "outer_id");
        it.skus.append(s);
    }
    it.recountNum();
    return it;
}

QJsonObject itemToJson(const Item &it)
{
    QJsonObject o{{QStringLiteral("num_iid"), it.numIid},
                  {QStringLiteral("title"), it.title},
                  {QStringLiteral("outer_id"), it.outerId},
                  {QStringLiteral("price"), it.price},
                  {QStringLiteral("num"), it.num},
                  {QStringLiteral("sold_quantity"), it.soldQuantity},
                  {QStringLiteral("approve_status"), it.approveStatus},
                  {QStringLiteral("list_time"), it.listTime},
                  {QStringLiteral("delist_time"), it.delistTime},
                  {QStringLiteral("props_name"), it.propsName},
                  {QStringLiteral("property_alias"), it.propertyAlias},
                  {QStringLiteral("valid_thru"), it.validThru},
                  {QStringLiteral("has_showcase"), it.hasShowcase},
                  {QStringLiteral("seller_cids"), it.sellerCids}};
    if (it.isFenxiao >= 0)
        o.insert(QStringLiteral("is_fenxiao"), it.isFenxiao);
    if (!it.shelf.isEmpty())
        o.insert(QStringLiteral("shelf"), it.shelf);
    if (it.listPlanned)
        o.insert(QStringLiteral("list_planned"), true);
    if (it.violation)
        o.insert(QStringLiteral("violation"), true);
    o.insert(QStringLiteral("modified"), it.modified);
    QJsonArray skus;
    for (const Sku &s : it.skus)
        skus.append(QJsonObject{{QStringLiteral("sku_id"), s.skuId},
                                {QStringLiteral("properties"), s.properties},
                                {QStringLiteral("properties_name"), s.propertiesName},
                                {QStringLiteral("quantity"), s.quantity},
                                {QStringLiteral("price"), s.price},
                                {QStringLiteral("outer_id"), s.outerId}});
    if (!skus.isEmpty())
        o.insert(QStringLiteral("skus"), skus);
    return o;
}

QStringList stringList(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out << e.toString();
    return out;
}

} // namespace

void Item::recountNum()
{
    if (skus.isEmpty())
        return;
    qint64 sum = 0;
    for (const Sku &s : std::as_const(skus))
        sum += s.quantity;
    num = sum;
}

QString World::load(const QString &worldFolder)
{
    *this = World();
    folder = worldFolder;
    const QDir dir(worldFolder);
    if (!dir.exists())
        return QStringLiteral("world folder %1 does not exist").arg(worldFolder);

    QJsonDocument doc;
    if (QString e = readJson(dir.filePath(QStringLiteral("appkeys.json")), doc); !e.isEmpty())
        return e;
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        appKeys.append({text(o, "app_key"), text(o, "secret"),
                        stringList(o.value(QLatin1String("denied_nicks")))});
    }

    if (QString e = readJson(dir.filePath(QStringLiteral("sellers.json")), doc); !e.isEmpty())
        return e;
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        Seller s;
        s.nick = text(o, "nick");
        s.password = text(o, "password");
        const QJsonObject login = o.value(QLatin1String("login")).toObject();
        s.login.captcha = login.value(QLatin1String("captcha")).toBool();
        s.login.secondVerify = login.value(QLatin1String("second_verify")).toBool();
        s.login.confirm = login.value(QLatin1String("confirm")).toBool();
        s.priceRightsSecs = integer(o, "w2_expires_in", s.priceRightsSecs);
        sellers.append(s);
        // Fixed sessions let tests and demos call the gateway without the login pages.
        // Each belongs to one application, as every session does.
        for (const QJsonValue &sv : o.value(QLatin1String("sessions")).toArray()) {
            const QJsonObject so = sv.toObject();
            if (!appKey(text(so, "app_key")))
                return QStringLiteral("sellers.json: session %1 of %2 names no known app_key")
                    .arg(text(so, "key"), s.nick);
            Session ses{
                text(so, "key"), s.nick, text(so, "app_key"),
                text(so, "scope").split(QLatin1Char(',')).contains(QStringLiteral("usergrade")),
                QDateTime()};
            // A saved sandbox's issued sessions keep their ends (UTC, ISO 8601).
            ses.expiresAt = QDateTime::fromString(text(so, "expires_at"), Qt::ISODate);
            ses.priceRightsUntil =
                QDateTime::fromString(text(so, "price_rights_until"), Qt::ISODate);
            sessions.insert(ses.key, ses);
        }
    }

    const QString sitePath = dir.filePath(QStringLiteral("site.json"));
    if (QFile::exists(sitePath)) {
        if (QString e = readJson(sitePath, doc); !e.isEmpty())
            return e;
        const QJsonObject o = doc.object();
        site.tips = text(o, "tips");
        site.version = text(o, "version");
        site.programFileName = text(o, "program_file_name", site.programFileName);
        const QString file = text(o, "program_file");
        site.programFilePath = file.isEmpty() ? QString() : dir.absoluteFilePath(file);
        site.programFileSize = integer(o, "program_file_size", site.programFileSize);
        // A saved sandbox's shop clock.
        clockShiftSecs = integer(o, "clock_shift_secs");
    }

    const QDir shopDir(dir.filePath(QStringLiteral("shops")));
    const QStringList files =
        shopDir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        if (QString e = readJson(shopDir.filePath(f), doc); !e.isEmpty())
            return e;
        const QJsonObject o = doc.object();
        Shop shop;
        shop.nick = text(o, "nick");
        shop.host = text(o, "host").toLower();
        shop.layout = int(integer(o, "layout"));
        shop.sharesCodes = o.value(QLatin1String("shares_codes")).toBool();
        for (const QJsonValue &iv : o.value(QLatin1String("items")).toArray())
            shop.items.append(itemFromJson(iv.toObject(), shop.nick));
        const QJsonObject so = o.value(QLatin1String("search")).toObject();
        for (const QJsonValue &pv : so.value(QLatin1String("pinned")).toArray())
            shop.search.pinned.append(pv.toInteger());
        shop.search.announced =
            int(std::clamp<qint64>(integer(so, "announced", -1), -1, 100000000));
        shop.search.pastEnd = text(so, "past_end", shop.search.pastEnd);
        if (shop.search.pastEnd != u"empty" && shop.search.pastEnd != u"last" &&
            shop.search.pastEnd != u"first")
            return QStringLiteral("%1: past_end must be empty, last or first").arg(f);
        shop.search.bareLinks = so.value(QLatin1String("bare_links")).toBool();
        shops.append(shop);
    }
    return {};
}

QString World::save(const QString &worldFolder) const
{
    QDir dir(worldFolder);
    if (!dir.mkpath(QStringLiteral("shops")))
        return QStringLiteral("cannot create %1").arg(worldFolder);
    QJsonArray keys;
    for (const AppKey &k : appKeys)
        keys.append(QJsonObject{
            {QStringLiteral("app_key"), k.key},
            {QStringLiteral("secret"), k.secret},
            {QStringLiteral("denied_nicks"), QJsonArray::fromStringList(k.deniedNicks)}});
    if (QString e = writeJson(dir.filePath(QStringLiteral("appkeys.json")), QJsonDocument(keys));
        !e.isEmpty())
        return e;
    QJsonArray sel;
    for (const Seller &s : sellers) {
        QJsonArray ses;
        QList<Session> own;
        for (const Session &x : sessions)
            if (x.nick == s.nick)
                own.append(x);
        std::sort(own.begin(), own.end(),
                  [](const Session &a, const Session &b) { return a.key < b.key; });
        for (const Session &x : own) {
            QJsonObject so{{QStringLiteral("key"), x.key},
                           {QStringLiteral("app_key"), x.appKey},
                           {QStringLiteral("scope"), x.priceRights
                                                         ? QStringLiteral("item,usergrade")
                                                         : QStringLiteral("item")}};
            if (x.expiresAt.isValid())
                so.insert(QStringLiteral("expires_at"), x.expiresAt.toUTC().toString(Qt::ISODate));
            if (x.priceRightsUntil.isValid())
                so.insert(QStringLiteral("price_rights_until"),
                          x.priceRightsUntil.toUTC().toString(Qt::ISODate));
            ses.append(so);
        }
        sel.append(QJsonObject{{QStringLiteral("nick"), s.nick},
                               {QStringLiteral("password"), s.password},
                               {QStringLiteral("login"),
                                QJsonObject{{QStringLiteral("captcha"), s.login.captcha},
                                            {QStringLiteral("second_verify"), s.login.secondVerify},
                                            {QStringLiteral("confirm"), s.login.confirm}}},
                               {QStringLiteral("sessions"), ses}});
    }
    if (QString e = writeJson(dir.filePath(QStringLiteral("sellers.json")), QJsonDocument(sel));
        !e.isEmpty())
        return e;
    QJsonObject siteJson{{QStringLiteral("tips"), site.tips},
                         {QStringLiteral("version"), site.version},
                         {QStringLiteral("program_file_name"), site.programFileName},
                         {QStringLiteral("program_file_size"), site.programFileSize},
                         {QStringLiteral("clock_shift_secs"), clockShiftSecs}};
    if (!site.programFilePath.isEmpty())
        siteJson.insert(QStringLiteral("program_file"), site.programFilePath);
    if (QString e = writeJson(dir.filePath(QStringLiteral("site.json")), QJsonDocument(siteJson));
        !e.isEmpty())
        return e;
    for (const Shop &shop : shops) {
        QJsonArray items;
        for (const Item &it : shop.items)
            items.append(itemToJson(it));
        QJsonObject o{{QStringLiteral("nick"), shop.nick},
                      {QStringLiteral("host"), shop.host},
                      {QStringLiteral("layout"), shop.layout},
                      {QStringLiteral("items"), items}};
        if (shop.sharesCodes)
            o.insert(QStringLiteral("shares_codes"), true);
        if (!shop.search.isDefault()) {
            QJsonArray pinned;
            for (const qint64 id : shop.search.pinned)
                pinned.append(id);
            o.insert(QStringLiteral("search"),
                     QJsonObject{{QStringLiteral("pinned"), pinned},
                                 {QStringLiteral("announced"), shop.search.announced},
                                 {QStringLiteral("past_end"), shop.search.pastEnd},
                                 {QStringLiteral("bare_links"), shop.search.bareLinks}});
        }
        const QString name = shop.host.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".json");
        if (QString e = writeJson(dir.filePath(QStringLiteral("shops/") + name), QJsonDocument(o));
            !e.isEmpty())
            return e;
    }
    return {};
}

const AppKey *World::appKey(const QString &key) const
{
    for (const AppKey &k : appKeys)
        if (k.key == key)
            return &k;
    return nullptr;
}

const Seller *World::seller(const QString &nick) const
{
    for (const Seller &s : sellers)
        if (s.nick == nick)
            return &s;
    return nullptr;
}

Shop *World::shopOfNick(const QString &nick)
{
    for (Shop &s : shops)
        if (s.nick == nick)
            return &s;
    return nullptr;
}

Shop *World::shopOfHost(const QString &host)
{
    for (Shop &s : shops)
        if (s.host == host.toLower())
            return &s;
    return nullptr;
}

Item *World::item(qint64 numIid)
{
    for (Shop &s : shops)
        for (Item &it : s.items)
            if (it.numIid == numIid)
                return &it;
    return nullptr;
}

bool World::codesVisible(const Item &it, const Session *session)
{
    // Method pages of the item methods (taobao.item.seller.get, taobao.items.seller.list.get):
    // outer_id and the SKUs' outer_id are the seller's own data, answered only with that
    // seller's authorisation.
    if (session && session->nick == it.nick)
        return true;
    const Shop *shop = shopOfNick(it.nick);
    return shop && shop->sharesCodes;
}

const Session *World::session(const QString &key) const
{
    const auto it = sessions.constFind(key);
    return it == sessions.cend() ? nullptr : &it.value();
}

QString World::newSession(const QString &nick, const QString &appKey, bool priceRights,
                          qint64 expiresInSecs)
{
    // Session keys are opaque random texts; a fresh one for every login.
    static const char digits[] = "0123456789abcdef";
    QString key = QStringLiteral("6");
    for (int i = 0; i < 39; ++i)
        key += QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]);
    sessions.insert(key, Session{key, nick, appKey, priceRights,
                                 QDateTime::currentDateTimeUtc().addSecs(expiresInSecs)});
    return key;
}

void World::runListingPlans(const QDateTime &shopNow)
{
    for (Shop &shop : shops)
        for (Item &it : shop.items) {
            if (!it.listPlanned)
                continue;
            QDateTime at =
                QDateTime::fromString(it.listTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            at.setTimeZone(shopNow.timeZone());
            if (!at.isValid() || at > shopNow)
                continue;
            it.listPlanned = false;
            it.approveStatus = QStringLiteral("onsale");
            it.delistTime =
                at.addDays(it.validThru).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
}

} // namespace sp::sim
