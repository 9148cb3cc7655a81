#include "core/source/addresslist.h"

#include "core/base/itemstatus.h"
#include "core/base/money.h"
#include "core/base/texthelpers.h"
#include "core/db/sqlhelpers.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace sp {

namespace {

const QString kNullMarker = QStringLiteral("null");

// A text column with NULL read as empty. coalesce() drops the column's NOCASE collation, so it
// is given back: codes compare without regard to letter case wherever they are compared.
QString col(const QString &alias, const char *name)
{
    return QStringLiteral("coalesce(%1%2, '') collate nocase").arg(alias, QLatin1String(name));
}

} // namespace

QString DisplayMerchantCode(const QString &outerId, const QString &outerId2)
{
    const QString custom = Trim(outerId2);
    if (custom.compare(kNullMarker, Qt::CaseInsensitive) == 0)
        return {};
    if (!custom.isEmpty())
        return custom;
    return Trim(outerId);
}

QString EffectiveCodeSql(const QString &alias)
{
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("(case when %1 <> '' then %1 else %2 end collate nocase)")
        .arg(col(prefix, "outer_id2"), col(prefix, "outer_id"));
}

QString AddressStatusText(const QString &approveStatus)
{
    return Trim(approveStatus).isEmpty() ? QString() : ApproveStatusText(approveStatus);
}

QString IdSetSql()
{
    return QStringLiteral("(select value from json_each(?))");
}

QString IdSetParam(const QList<qint64> &ids)
{
    QString json;
    json.reserve(ids.size() * 8 + 2);
    json += QLatin1Char('[');
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            json += QLatin1Char(',');
        json += QString::number(ids.at(i));
    }
    json += QLatin1Char(']');
    return json;
}

bool ExecForIds(const QSqlDatabase &constDb, const QString &sql, const QList<qint64> &ids,
                const QVariantList &values, int *changed, QString *error)
{
    QSqlDatabase db = constDb;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QString statement = sql;
    statement.replace(QLatin1String(IdSetToken), IdSetSql());
    QSqlQuery q(db);
    bool ok = q.prepare(statement);
    if (ok) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        q.addBindValue(IdSetParam(ids));
        ok = q.exec();
    }
    const int count = ok ? q.numRowsAffected() : 0;
    if (ok && db.commit()) {
        if (changed)
            *changed = count;
        return true;
    }
    if (error)
        *error = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
    db.rollback();
    return false;
}

std::vector<AddressRow> AddressList::rows(const AddressFilter &filter, QString *error) const
{
    const int tag = tagOf(m_kind);
    QString sql = QStringLiteral(
        "select u.Uniqid, u.outer_id, u.outer_id2, u.num_iid, u.title, u.detail_url, "
        "u.approve_status, u.nick, u.bCheck from TB_URL u join TB_Groups g "
        "on g.Uniqid = u.uGroup and g.Tag = ? where u.Tag = ?");
    QVariantList binds = {tag, tag};
    QStringList groups;
    for (const QString &g : filter.groups) {
        if (!Trim(g).isEmpty())
            groups << Trim(g);
    }
    if (!groups.isEmpty()) {
        QStringList marks;
        for (const QString &g : groups) {
            marks << QStringLiteral("?");
            binds << g;
        }
        sql += QStringLiteral(" and trim(g.GroupName) in (%1)").arg(marks.join(QLatin1Char(',')));
    }
    if (!filter.keyword.isEmpty()) {
        QStringList parts;
        for (const char *c : {"outer_id", "outer_id2", "num_iid", "title", "detail_url"}) {
            parts << QStringLiteral("%1 like ? escape '\\'").arg(col(QStringLiteral("u."), c));
            binds << ContainsPattern(filter.keyword);
        }
        sql += QStringLiteral(" and (%1)").arg(parts.join(QStringLiteral(" or ")));
    }
    if (filter.missingInOther) {
        const QString others = QStringLiteral("(select %1 from TB_URL o where o.Tag = ?)")
                                   .arg(EffectiveCodeSql(QStringLiteral("o")));
        for (const char *c : {"outer_id", "outer_id2"}) {
            const QString v = col(QStringLiteral("u."), c);
            sql += QStringLiteral(" and (%1 = '' or %1 not in %2)").arg(v, others);
            binds << 1 - tag;
        }
    }
    sql += QStringLiteral(" order by u.outer_id");

    std::vector<AddressRow> out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!ExecBound(q, sql, binds, error))
        return out;
    while (q.next()) {
        AddressRow r;
        r.id = q.value(0).toLongLong();
        r.code = DisplayMerchantCode(q.value(1).toString(), q.value(2).toString());
        r.numIid = Trim(q.value(3).toString());
        r.title = Trim(q.value(4).toString());
        r.detailUrl = Trim(q.value(5).toString());
        r.status = AddressStatusText(q.value(6).toString());
        r.nick = Trim(q.value(7).toString());
        r.checked = q.value(8).toInt() != 0;
        out.push_back(std::move(r));
    }
    return out;
}

int AddressList::total() const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("select count(*) from TB_URL where Tag = ?"));
    q.addBindValue(tagOf(m_kind));
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toInt();
}

QString AddressList::totalText(int total, int shown)
{
    return QStringLiteral(" 共 %1 项  ,  当前显示%2 项").arg(total).arg(shown);
}

ListResult AddressList::saveChecks(const std::vector<std::pair<qint64, bool>> &checks) const
{
    QList<qint64> ticked;
    QList<qint64> unticked;
    for (const auto &[id, checked] : checks)
        (checked ? ticked : unticked) << id;
    QSqlDatabase db = m_db;
    if (!db.transaction())
        return {false, db.lastError().text()};
    QSqlQuery q(db);
    bool ok = q.prepare(
        QStringLiteral("update TB_URL set bCheck = ? where Tag = ? and Uniqid in ") + IdSetSql());
    int changed = 0;
    for (const auto &[flag, ids] : {std::pair{1, &ticked}, std::pair{0, &unticked}}) {
        if (!ok || ids->isEmpty())
            continue;
        q.addBindValue(flag);
        q.addBindValue(tagOf(m_kind));
        q.addBindValue(IdSetParam(*ids));
        ok = q.exec();
        changed += ok ? q.numRowsAffected() : 0;
    }
    if (!ok || !db.commit()) {
        const QString error =
            q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
        db.rollback();
        return {false, error};
    }
    return {true, QStringLiteral("保存配置下载源完成,请确认"), changed};
}

ListResult AddressList::deleteRows(const QList<qint64> &ids) const
{
    if (ids.isEmpty())
        return {false, QStringLiteral("请选择要删除的项")};
    ListResult r;
    r.ok = ExecForIds(m_db, QStringLiteral("delete from TB_URL where Tag = ? and Uniqid in %ids"),
                      ids, {tagOf(m_kind)}, &r.changed, &r.message);
    return r;
}

ListResult AddressList::moveToGroup(const QList<qint64> &ids, qint64 groupId) const
{
    if (ids.isEmpty())
        return {false, QStringLiteral("请选择要移动到组的项")};
    QSqlQuery check(m_db);
    check.prepare(QStringLiteral("select count(*) from TB_Groups where Uniqid = ? and Tag = ?"));
    check.addBindValue(groupId);
    check.addBindValue(tagOf(m_kind));
    if (!check.exec() || !check.next() || check.value(0).toInt() == 0)
        return {false, QStringLiteral("请选择组.")};
    ListResult r;
    r.ok = ExecForIds(
        m_db, QStringLiteral("update TB_URL set uGroup = ? where Tag = ? and Uniqid in %ids"), ids,
        {groupId, tagOf(m_kind)}, &r.changed, &r.message);
    if (r.ok)
        r.message = QStringLiteral("完成移动到组,共移动 %1 项，请确认.").arg(ids.size());
    return r;
}

QString AddressList::deleteQuestion(int count, const QString &focusedUrl)
{
    if (count == 1)
        return QStringLiteral("是否要删除: ") + focusedUrl;
    return QStringLiteral("是否要删除选中的 %1 个项?").arg(count);
}

QString AddressList::moveQuestion(int count, const QString &groupName)
{
    return QStringLiteral("确定要将所选的 %1 项移动到组\"%2\" 吗?").arg(count).arg(groupName);
}

bool ReadTickedItemIds(const QSqlDatabase &db, ListKind kind, TickedItemIds *out, QString *error,
                       const QStringList &groups)
{
    *out = {};
    QString sql = QStringLiteral("select u.num_iid from TB_URL u where u.Tag = ? and u.bCheck = 1 "
                                 "and coalesce(u.num_iid, '') <> ''");
    QVariantList binds = {tagOf(kind)};
    QStringList names;
    for (const QString &g : groups) {
        if (!Trim(g).isEmpty())
            names << Trim(g);
    }
    if (!names.isEmpty()) {
        QStringList marks;
        for (const QString &g : names) {
            marks << QStringLiteral("?");
            binds << g;
        }
        sql += QStringLiteral(" and u.uGroup in (select Uniqid from TB_Groups where Tag = ? and "
                              "trim(GroupName) in (%1))")
                   .arg(marks.join(QLatin1Char(',')));
        binds.insert(1, tagOf(kind));
    }
    sql += QStringLiteral(" order by u.Uniqid");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!ExecBound(q, sql, binds, error)) {
        if (error)
            *error += QStringLiteral("\r\n") + sql;
        return false;
    }
    QSet<QString> seen;
    while (q.next()) {
        const QString id = Trim(q.value(0).toString());
        if (id.isEmpty())
            continue;
        ++out->addresses;
        // One request per item, however often the list names it.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (!ParseCount(id)) {
            out->badIds.append(id);
            continue;
        }
        out->ids.append(id);
    }
    return true;
}

} // namespace sp
