#include "core/target/targetrows.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace sp {

ListResult TargetRows::deleteKeys(const QList<qint64> &keys) const
{
    if (keys.isEmpty())
        return {false, QStringLiteral("请选择要删除的项")};
    ListResult r;
    r.ok = ExecForIds(m_db, QStringLiteral("delete from TB_Object where Uniqid in %ids"), keys, {},
                      &r.changed, &r.message);
    return r;
}

ListResult TargetRows::clearAccount(const QString &account) const
{
    QSqlDatabase db = m_db;
    if (!db.transaction())
        return {false, db.lastError().text()};
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("delete from TB_Object where UserID = ?"))) {
        const QString error = q.lastError().text();
        db.rollback();
        return {false, error};
    }
    q.addBindValue(account);
    if (!q.exec()) {
        const QString error = q.lastError().text();
        db.rollback();
        return {false, error};
    }
    const int changed = q.numRowsAffected();
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        return {false, error};
    }
    return {true, clearedText(), changed};
}

QList<qint64> TargetRows::keysOf(const std::vector<const ListRow *> &rows, int keySubItem)
{
    QList<qint64> keys;
    QSet<qint64> seen;
    keys.reserve(qsizetype(rows.size()));
    for (const ListRow *r : rows) {
        bool ok = false;
        const qint64 key = r->cell(keySubItem).toLongLong(&ok);
        if (ok && !seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    return keys;
}

std::vector<int> TargetRows::rowsWithKeys(const std::vector<ListRow> &rows, int keySubItem,
                                          const QList<qint64> &keys)
{
    const QSet<qint64> wanted(keys.begin(), keys.end());
    std::vector<int> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        bool ok = false;
        const qint64 key = rows[i].cell(keySubItem).toLongLong(&ok);
        if (ok && wanted.contains(key))
            out.push_back(int(i));
    }
    return out;
}

QString TargetRows::deleteQuestion(int count, const ListRow &named)
{
    if (count == 1)
        return QStringLiteral("是否要删除:") + named.cell(0) + QLatin1Char('.') + named.caption;
    return QStringLiteral("是否要删除选中的 %1 条记录").arg(count);
}

QString TargetRows::shownText(int count)
{
    return QStringLiteral(" 当前显示共 %1 项").arg(count);
}

} // namespace sp
