#include "worldbuilder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace sp::test {

namespace {

QString writeJson(const QString &path, const QJsonDocument &doc)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1").arg(path);
    f.write(doc.toJson(QJsonDocument::Indented));
    return f.commit() ? QString() : QStringLiteral("cannot write %1").arg(path);
}

} // namespace

WorldBuilder::ShopData *WorldBuilder::find(const QString &nick)
{
    for (ShopData &s : m_shops)
        if (s.shop.nick == nick)
            return &s;
    m_error = QStringLiteral("no shop of %1 in the table").arg(nick);
    return nullptr;
}

WorldBuilder &WorldBuilder::shop(const ShopRow &row)
{
    m_shops.append({row, {}, {}, false});
    return *this;
}

WorldBuilder &WorldBuilder::items(const QString &nick, const QList<ItemRow> &rows)
{
    if (ShopData *s = find(nick))
        s->items += rows;
    return *this;
}

WorldBuilder &WorldBuilder::manyItems(const QString &nick, int n, qint64 firstId,
                                      const QString &titlePrefix)
{
    QList<ItemRow> rows;
    for (int i = 0; i < n; ++i) {
        ItemRow r;
        r.numIid = firstId + i;
        r.title = titlePrefix + QLatin1Char(' ') + QString::number(i + 1);
        rows.append(r);
    }
    return items(nick, rows);
}

WorldBuilder &WorldBuilder::skus(const QList<SkuRow> &rows)
{
    m_skus += rows;
    return *this;
}

WorldBuilder &WorldBuilder::sellers(const QList<SellerRow> &rows)
{
    m_sellers += rows;
    return *this;
}

WorldBuilder &WorldBuilder::search(const SearchRow &row)
{
    if (ShopData *s = find(row.nick)) {
        s->search = row;
        s->hasSearch = true;
    }
    return *this;
}

QString WorldBuilder::write(const QString &folder) const
{
    if (!m_error.isEmpty())
        return m_error;
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("shops")))
        return QStringLiteral("cannot create %1").arg(folder);
    const QJsonArray keys{QJsonObject{{QStringLiteral("app_key"), QLatin1String(kAppKey)},
                                      {QStringLiteral("secret"), QLatin1String(kSecret)},
                                      {QStringLiteral("denied_nicks"), QJsonArray()}}};
    if (QString e = writeJson(dir.filePath(QStringLiteral("appkeys.json")), QJsonDocument(keys));
        !e.isEmpty())
        return e;

    QJsonArray sellers;
    for (const SellerRow &s : m_sellers) {
        QJsonObject o{{QStringLiteral("nick"), s.nick}, {QStringLiteral("password"), s.password}};
        if (!s.session.isEmpty())
            o.insert(QStringLiteral("sessions"),
                     QJsonArray{QJsonObject{{QStringLiteral("key"), s.session},
                                            {QStringLiteral("app_key"), QLatin1String(kAppKey)},
                                            {QStringLiteral("scope"), s.scope}}});
        sellers.append(o);
    }
    if (QString e = writeJson(dir.filePath(QStringLiteral("sellers.json")), QJsonDocument(sellers));
        !e.isEmpty())
        return e;

    int fileNo = 0;
    for (const ShopData &s : m_shops) {
        QJsonArray items;
        for (const ItemRow &it : s.items) {
            QJsonObject o{{QStringLiteral("num_iid"), it.numIid},
                          {QStringLiteral("title"), it.title},
                          {QStringLiteral("price"), it.price},
                          {QStringLiteral("num"), it.num},
                          {QStringLiteral("approve_status"), it.approveStatus},
                          {QStringLiteral("outer_id"), it.outerId},
                          {QStringLiteral("props_name"), it.propsName},
                          {QStringLiteral("property_alias"), it.propertyAlias}};
            if (it.isFenxiao >= 0)
                o.insert(QStringLiteral("is_fenxiao"), it.isFenxiao);
            QJsonArray skus;
            for (const SkuRow &k : m_skus) {
                if (k.numIid != it.numIid)
                    continue;
                // properties is the pid:vid part of each pid:vid:name:value.
                QStringList props;
                for (const QString &p :
                     k.propertiesName.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                    props << p.section(QLatin1Char(':'), 0, 1);
                QJsonObject sku{{QStringLiteral("sku_id"), k.skuId},
                                {QStringLiteral("properties"), props.join(QLatin1Char(';'))},
                                {QStringLiteral("properties_name"), k.propertiesName},
                                {QStringLiteral("quantity"), k.quantity},
                                {QStringLiteral("outer_id"), k.outerId}};
                if (!k.price.isEmpty())
                    sku.insert(QStringLiteral("price"), k.price);
                skus.append(sku);
            }
            if (!skus.isEmpty())
                o.insert(QStringLiteral("skus"), skus);
            items.append(o);
        }
        QJsonObject o{{QStringLiteral("nick"), s.shop.nick},
                      {QStringLiteral("host"), s.shop.host},
                      {QStringLiteral("layout"), s.shop.layout},
                      {QStringLiteral("shares_codes"), s.shop.sharesCodes},
                      {QStringLiteral("items"), items}};
        if (s.hasSearch) {
            QJsonArray pinned;
            for (const qint64 id : s.search.pinned)
                pinned.append(id);
            o.insert(QStringLiteral("search"),
                     QJsonObject{{QStringLiteral("pinned"), pinned},
                                 {QStringLiteral("announced"), s.search.announced},
                                 {QStringLiteral("past_end"), s.search.pastEnd},
                                 {QStringLiteral("bare_links"), s.search.bareLinks}});
        }
        // Numbered names keep the shops in table order and never clash.
        const QString name = QStringLiteral("shops/%1.json").arg(++fileNo, 3, 10, QLatin1Char('0'));
        if (QString e = writeJson(dir.filePath(name), QJsonDocument(o)); !e.isEmpty())
            return e;
    }
    return {};
}

} // namespace sp::test
