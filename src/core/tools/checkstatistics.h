#pragma once

#include "core/lists/listrow.h"
#include "core/target/comparison.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <vector>

namespace sp {

// Where the source counts come from: _OP1 "源宝贝列表(对方店铺)" or _OP2 "自定义商品库存列表".
enum class CheckSource { SourceShop, StockList };
// Whose keys the statistics list: _optotal1 (the source side's) or _optotal2 (the target's).
enum class CheckKeys { Source, Target };

struct CheckStatisticsQuery final
{
    int association = 0; // 0..8: decides the key column
    QString accounts;    // the account box text; the target side counts these accounts' rows
    CheckSource source = CheckSource::SourceShop;
    CheckKeys keys = CheckKeys::Source;
    bool differingOnly = false; // _chkOnly
};

// The check statistics: per key, how many SKU rows the source side and the target shop have,
// and the rows of one key on both sides. Keys, colours and sizes compare as the comparison
// list's joins compare them (letter case aside, NULL as empty). Reads only.
class CheckStatistics final
{
public:
    // A statistics row: the caption is the running number from 1, then these sub-items; a
    // side without the key has an empty count.
    static constexpr int kKey = 0;
    static constexpr int kSourceCount = 1;
    static constexpr int kTargetCount = 2;
    // A detail row: the caption is the running number, then kKey, these and, for the source
    // side, a hidden flag: "1" when the target side has no row with the same key, colour and
    // size, "0" when it has.
    static constexpr int kColor = 1;
    static constexpr int kSku = 2;
    static constexpr int kNoTwin = 3;

    struct Rows final
    {
        std::vector<ListRow> rows;
        QString error; // the database's text when a statement failed
    };
    struct Details final
    {
        std::vector<ListRow> source;
        std::vector<ListRow> target;
        QString error;
    };

    explicit CheckStatistics(const QSqlDatabase &db) : m_db(db) {}

    // The statistics in one statement, ordered by key.
    static ComparisonList::Statement statement(const CheckStatisticsQuery &query);
    Rows rows(const CheckStatisticsQuery &query) const;
    // A row is drawn red when its two count texts differ.
    static bool differs(const ListRow &row);

    // The rows of one key on both sides, in the order they were stored.
    Details details(const CheckStatisticsQuery &query, const QString &key) const;
    static bool lacksTwin(const ListRow &sourceDetail);

    // "复制URL链接": the item page of every TB_Source item that has one of the keys, each
    // item once, in the order they were downloaded.
    QStringList itemPages(int association, const QStringList &keys, QString *error) const;

private:
    QSqlDatabase m_db;
};

} // namespace sp
