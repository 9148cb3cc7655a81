#include "core/source/addresslines.h"

#include "core/base/texthelpers.h"
#include "core/source/addressgroups.h"
#include "core/source/harvestpage.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace sp {

QString ChooseGroupMessage()
{
    return QStringLiteral(
        "使用搜索添加宝贝链接地址(URL)前,请先选择组.(如果选择多组,将以第一个组为准)");
}

ListResult StoreAddressLines(const QSqlDatabase &db, ListKind kind, qint64 groupKey,
                             const QStringList &lines, const HarvestAddresses &addresses)
{
    // A row under a key that is not a group of its kind would show in no list.
    if (!AddressGroups(db, kind).isGroupOfKind(groupKey))
        return {false, ChooseGroupMessage()};
    QSqlDatabase conn = db;
    if (!conn.transaction())
        return {false, conn.lastError().text()};
    auto fail = [&conn](const QSqlQuery &q) {
        const QString text = q.lastError().text();
        conn.rollback();
        return ListResult{false, text};
    };
    QSqlQuery held(conn);
    held.prepare(QStringLiteral("select 1 from TB_URL where Tag = ? and num_iid = ? limit 1"));
    QSqlQuery ins(conn);
    ins.prepare(QStringLiteral(
        "insert into TB_URL (Tag, uGroup, num_iid, detail_url, outer_id, outer_id2, title, "
        "approve_status, nick) values (?, ?, ?, ?, '', '', '', '', '')"));
    ListResult r;
    QSet<QString> seen;
    for (const QString &raw : lines) {
        const QString line = Trim(raw);
        if (line.isEmpty())
            continue;
        const QString id = ItemIdOfLine(line, addresses);
        if (id.isEmpty() || seen.contains(id)) {
            ++r.left;
            continue;
        }
        seen.insert(id);
        held.addBindValue(tagOf(kind));
        held.addBindValue(id);
        if (!held.exec())
            return fail(held);
        const bool present = held.next();
        held.finish();
        if (present) {
            ++r.left;
            continue;
        }
        ins.addBindValue(tagOf(kind));
        ins.addBindValue(groupKey);
        ins.addBindValue(id);
        ins.addBindValue(line);
        if (!ins.exec())
            return fail(ins);
        ++r.changed;
    }
    if (!conn.commit()) {
        const QString text = conn.lastError().text();
        conn.rollback();
        return {false, text};
    }
    return r;
}

} // namespace sp
