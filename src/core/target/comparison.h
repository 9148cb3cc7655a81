#pragma once

#include "core/lists/listrow.h"
#include "core/target/formulasettings.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace sp {

// The nine radio buttons of the comparison list's filter bar, in their order: which rows are
// listed and which source table pairs with the target rows.
enum class ComparisonMode {
    All,                  // _chkstock1 "显示所有"
    Differing,            // _chkstock2 (the mode at start)
    Same,                 // _chkstock3
    SourceDelisted,       // _chkstock4 "源已下架的宝贝"
    TargetDelistedOnSale, // _chkstock5 "源未下架目标已下架的宝贝"
    PriceList,            // _chkUsePrice: TB_Source_Price drives the view
    StockList,            // _chkUseStock: TB_Source_Stock drives the view
    SourceDearer,         // _chkbig
    SourceCheaper,        // _chksmall
};

// The stock update box (Setting::StockUpdateMode): 0 full, 1 incremental.
enum class StockUpdate { Full = 0, Incremental = 1 };

// Everything the list is built from; the GUI fills it from its controls.
struct ComparisonQuery final
{
    int association = 0; // 0..8, Association
    ComparisonMode mode = ComparisonMode::Differing;
    StockUpdate stockUpdate = StockUpdate::Full;
    bool priceDifferencesOnly = true; // _chkShowPrice, read in the price-list mode only
    bool uniqueOnly = false;          // _NoShowOnly
    bool ignoreCheck = false;         // _chkIgore
    bool noOuterId = false;           // _chkNoOuter_id
    bool searchOnly = false;          // chksearch1
    int field = 6;                    // _fields1 index, "货号" at start
    QString keyword;                  // trimmed by the caller where the command says so
    QString accounts;                 // the account box text; names split at commas
    FormulaSettings formulas;         // ignored while a custom list drives the view
};

// The comparison list's rows, built by one statement in the database.
class ComparisonList final
{
public:
    // Sub-items of a row (the caption is a.UserID); kKey and later ones have no column.
    static constexpr int kTitle = 0;
    static constexpr int kOuterId = 1;
    static constexpr int kColor = 2;
    static constexpr int kSku = 3;
    static constexpr int kNum = 4;
    static constexpr int kSourceNum = 5;
    static constexpr int kPrice = 6;
    static constexpr int kSourcePrice = 7;
    static constexpr int kOuterIdSku = 8;
    static constexpr int kNumIid = 9;
    static constexpr int kSkuId = 10;
    static constexpr int kStatus = 11;
    static constexpr int kSkuProperties = 12;
    static constexpr int kOldCode = 13;
    static constexpr int kEmpty = 14;
    static constexpr int kKey = 15;
    // Hidden: the source's quantity and price before the formulas.
    static constexpr int kSourceNum0 = 16;
    static constexpr int kSourcePrice0 = 17;

    enum class Outcome {
        Rows,              // rows holds the list
        TooManyDuplicates, // more than ten association values repeat among the target rows
        Failed,            // the database refused a statement: error and statement say which
    };

    struct Result final
    {
        Outcome outcome = Outcome::Rows;
        std::vector<ListRow> rows; // with their ticks; a row's red font follows differs()
        int duplicateGroups = 0;
        QString error;
        QString statement; // the main statement, for the debug log
    };

    // A statement with its values in the order of its "?" marks.
    struct Statement final
    {
        QString sql;
        QVariantList binds;
    };

    explicit ComparisonList(const QSqlDatabase &db) : m_db(db) {}

    // Runs the uniqueness check, the unique-only restriction and the main statement. Every
    // value is bound. Thread-safe for a connection of the calling thread.
    Result build(const ComparisonQuery &query) const;

    // Whether a row is shown in red: the same test that ticks it in the modes that tick by
    // difference (one evaluator for filters, ticks and colour). A quantity or price cell that
    // holds no number is red; in the incremental mode a row is red when it is ticked.
    static bool differs(const ListRow &row, const ComparisonQuery &query);

    static QStringList searchFields();   // the items of _fields1
    static QString shownText(int count); // " 当前显示共 n 项"
    // " 共 N 项,其中有库存差异宝贝 D 项,无库存差异宝贝 N-D 项" of the mode "显示所有".
    static QString allTotalsText(const std::vector<ListRow> &rows);
    static QString tooManyDuplicatesText();

    // The statements build() runs, open for a look at their query plans and for timing.
    // Whether build() runs the uniqueness check for this query:
    static bool checksDuplicates(const ComparisonQuery &query);
    // One row holding the number of association values that repeat among the target rows.
    static Statement duplicateStatement(const ComparisonQuery &query);

    // Which rows duplicateGroups() reads: the accounts' target rows, grouped as the uniqueness
    // check groups them (by outer_id, unless noOuterId, and the association's columns), or all
    // of TB_Source, grouped by the columns the pairing compares.
    enum class DuplicateSide { Target, Source };
    // One row per association value that repeats: "select <selected> from <table> a where ...
    // group by ... having count(*) > 1". The uniqueness check counts these rows of the target
    // side; the association check lists them.
    static Statement duplicateGroups(const ComparisonQuery &query, DuplicateSide side,
                                     const QString &selected);
    // "a.UserID in (?, ...)" over `alias` for the account box text (names split at commas),
    // its values appended to `binds`.
    static QString accountCondition(const QString &alias, const QString &accounts,
                                    QVariantList &binds);
    // The list's rows; the columns are the ones build() reads, in its order.
    static Statement mainStatement(const ComparisonQuery &query);

private:
    QSqlDatabase m_db;
};

} // namespace sp
