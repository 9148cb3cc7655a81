#pragma once

#include "core/lists/listrow.h"
#include "core/source/addresslist.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace sp {

// The downloaded target rows (TB_Object) as the comparison list's commands change them: by
// key, each command in one transaction, every value bound.
class TargetRows final
{
public:
    explicit TargetRows(const QSqlDatabase &db) : m_db(db) {}

    // Deletes the rows with these Uniqid values.
    ListResult deleteKeys(const QList<qint64> &keys) const;
    // Deletes every row of the account (UserID compares without regard to letter case, as the
    // download's seller test does). The message is the text shown on success.
    ListResult clearAccount(const QString &account) const;

    // The keys held in sub-item `keySubItem` of the rows; cells that are no key are skipped.
    static QList<qint64> keysOf(const std::vector<const ListRow *> &rows, int keySubItem);
    // Indices of the rows whose key is one of `keys`: after a delete every row of a deleted key
    // leaves the list, also those that were not selected.
    static std::vector<int> rowsWithKeys(const std::vector<ListRow> &rows, int keySubItem,
                                         const QList<qint64> &keys);

    // The delete question: the named row's title (sub-item 0) and account (caption) for one
    // row, else the count.
    static QString deleteQuestion(int count, const ListRow &named);
    static QString clearQuestion() { return QStringLiteral("是否要清空目标店铺所有已下载数据?"); }
    static QString clearedText()
    {
        return QStringLiteral("完成清空目标店铺所有已下载数据，请确认.");
    }
    // " 当前显示共 n 项"
    static QString shownText(int count);

private:
    QSqlDatabase m_db;
};

} // namespace sp
