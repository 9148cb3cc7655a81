#pragma once

#include "core/lists/listrow.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <vector>

namespace sp {

// What the target data viewer lists: the downloaded rows of the accounts, paired or not.
struct TargetViewerQuery
{
    QString accounts; // the account box text; the names are split at commas
    // "仅搜索": the chosen field matches the keyword as a LIKE pattern as typed (an empty
    // keyword matches the empty field); otherwise a non-empty keyword is a plain "contains".
    bool searchOnly = false;
    int field = 6; // index into TargetViewer::searchFields()
    QString keyword;
    bool firstRowsOnly = true; // "只显示前200行"
};

// TB_Object read as the viewer shows it. The caption is UserID, then the sub-items below;
// sub-item 12 (no column) is the row's Uniqid and the image index is is_fenxiao. Read only.
class TargetViewer final
{
public:
    static constexpr int kTitle = 0;
    static constexpr int kOuterId = 1;
    static constexpr int kColor = 2;
    static constexpr int kSku = 3;
    static constexpr int kNum = 4;
    static constexpr int kPrice = 5;
    static constexpr int kOuterIdSku = 6;
    static constexpr int kNumIid = 7;
    static constexpr int kSkuId = 8;
    static constexpr int kStatus = 9;
    static constexpr int kSkuProperties = 10;
    static constexpr int kOldCode = 11;
    static constexpr int kKey = 12;

    static constexpr int kDefaultField = 6; // "货号"
    static constexpr int kRowLimit = 200;

    explicit TargetViewer(const QSqlDatabase &db) : m_db(db) {}

    // The items of the field box "_fields", in the order of their index.
    static QStringList searchFields();

    // The rows under the query, ordered by main merchant code, colour and size.
    std::vector<ListRow> rows(const TargetViewerQuery &query, QString *error = nullptr) const;

    // Rows of TB_Object, every account's; -1 when the table cannot be read.
    qint64 total() const;

    // " 当前显示共 n 项"
    static QString shownText(int count);

private:
    QSqlDatabase m_db;
};

} // namespace sp
