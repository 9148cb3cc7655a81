#pragma once

#include "core/lists/listrow.h"
#include "core/source/addresslist.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace sp {

// Which rows of TB_Source the list shows (the four radio buttons above it).
enum class SourceFilter {
    All,             // "显示所有"
    WithCode,        // "仅有商家编码宝贝"
    WithoutCode,     // "仅无商家编码宝贝"
    MissingInTarget, // "仅目标店铺没有的宝贝": no target row pairs with it (comparison list)
};

struct SourceQuery
{
    SourceFilter filter = SourceFilter::WithCode;
    // "仅搜索": the chosen field matches the keyword as a LIKE pattern as the user typed it
    // (an empty keyword matches the empty field); otherwise a non-empty keyword is a plain
    // "contains" over the searched columns.
    bool searchOnly = false;
    int field = 6; // index into SourceList::searchFields()
    QString keyword = {};
    int association = 0; // the association value compared with the target rows
};

struct SourceTotals
{
    int all = 0;
    int withCode = 0;
};

// TB_Source as the source list shows it. A row's cells: the caption is the title, then the
// sub-items below; sub-item 13 (no column) is the row's Uniqid and the image index is
// is_fenxiao. NULL reads as empty everywhere.
class SourceList final
{
public:
    static constexpr int kOuterId = 0;
    static constexpr int kColor = 1;
    static constexpr int kSku = 2;
    static constexpr int kNum = 3;
    static constexpr int kPrice = 4;
    static constexpr int kOuterIdSku = 5;
    static constexpr int kNumIid = 6;
    static constexpr int kSkuId = 7;
    static constexpr int kStatus = 8;
    static constexpr int kNick = 9;
    static constexpr int kSkuProperties = 10;
    static constexpr int kOldCode = 11;
    static constexpr int kLastShown = 12; // always empty
    static constexpr int kKey = 13;

    explicit SourceList(const QSqlDatabase &db) : m_db(db) {}

    // The items of the field box "_fields", in the order of their index.
    static QStringList searchFields();
    static constexpr int kDefaultField = 6; // "货号"
    // The keyword condition over the item row `alias` (of TB_Source or TB_Object), as " and ..."
    // (empty for none), its values appended to `binds`: with searchOnly the field box's column
    // (a bad index meaning kDefaultField) matches the keyword as a LIKE pattern as typed, an
    // empty keyword the empty field; otherwise a non-empty keyword is a plain "contains" over
    // the text columns.
    static QString keywordSql(const QString &alias, bool searchOnly, int field,
                              const QString &keyword, QVariantList *binds);

    // The rows under the query, ordered by main merchant code, colour and size.
    std::vector<ListRow> rows(const SourceQuery &query, QString *error = nullptr) const;
    // Counts of the whole table.
    SourceTotals totals(QString *error = nullptr) const;

    ListResult deleteRows(const QList<qint64> &ids) const;
    // Empties TB_Source; the address lists and the custom lists stay.
    ListResult clear() const;

    static qint64 keyOf(const ListRow &row) { return row.cell(kKey).toLongLong(); }
    // " 共 N 项,其中有商家编码 M 项,无商家编码 N-M 项"
    static QString totalsText(const SourceTotals &totals);
    // " 当前显示共 n 项"
    static QString shownText(int count);
    static QString deleteQuestion(int count, const ListRow &named);

private:
    QSqlDatabase m_db;
};

} // namespace sp
