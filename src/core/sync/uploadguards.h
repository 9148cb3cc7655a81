#pragma once

#include "core/target/comparison.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace sp {

// The rules an upload's rows are checked against before anything is sent. A rule that trips
// holds the run: by hand the user is asked whether to go on, in the sync plan and the CLI the
// run is held and recorded with the rule's text.
enum class GuardRule {
    ZeroShare,    // too many paired rows would go to quantity 0
    SourceShrink, // the source holds far fewer rows than before, or its download did not complete
    PriceDrop,    // a price would fall by more than the limit, or to 0
    RowCount,     // the run would change more rows than the limit
};

// The limits, each with its switch. Percentages are whole numbers 0..100.
struct GuardSettings
{
    static constexpr int kDefaultZeroShare = 20;
    static constexpr int kDefaultSourceShare = 70;
    static constexpr int kDefaultPriceDrop = 50;
    static constexpr int kDefaultRowLimit = 1000; // shown when the rule is switched on
    static constexpr int kDefaultZeroShareMinRows = 10;

    bool zeroShareOn = true;
    int zeroSharePercent = kDefaultZeroShare; // trips above this share of the paired rows
    bool sourceShareOn = true;
    int sourceSharePercent = kDefaultSourceShare; // trips under this share of the reference
    bool priceDropOn = true;
    int priceDropPercent = kDefaultPriceDrop; // trips when a price falls by more than this
    bool rowLimitOn = false;                  // off by default: no limit
    int rowLimit = kDefaultRowLimit;          // trips above this many rows
    // The zero share trips only when at least this many rows would go to 0 as well: a small
    // shop whose few items sell out is not held for ever.
    int zeroShareMinRows = kDefaultZeroShareMinRows;

    bool operator==(const GuardSettings &) const = default;
};

// Where the limits are kept: the database (the dialog "安全设置" writes there) and the
// [Guards] group of StockPilot.ini. A key present in the INI wins over the database, so an
// installation run by the CLI on a server can fix its limits in one file; the dialog shows
// such a limit as fixed and cannot change it. INI keys: ZeroShareOn, ZeroSharePercent,
// ZeroShareMinRows, SourceShareOn, SourceSharePercent, PriceDropOn, PriceDropPercent,
// RowLimitOn, RowLimit (switches as true/false or 1/0). An INI value that cannot be read is
// ignored.
struct GuardIniPins
{
    bool zeroShare = false; // either key of the rule is in the INI
    bool sourceShare = false;
    bool priceDrop = false;
    bool rowLimit = false;
    bool any() const { return zeroShare || sourceShare || priceDrop || rowLimit; }
};

// The limits in force: the database's (defaults for missing rows), then the INI's keys.
GuardSettings LoadGuardSettings(const QSqlDatabase &db);
// Which rules the INI in force fixes.
GuardIniPins GuardIniPinned();
// Writes every limit and switch to the database in one transaction (the rows are created
// when missing). False when the database refused; the rows are then as they were. Values
// fixed by the INI are written too but go on being overridden by it.
bool SaveGuardSettings(const QSqlDatabase &db, const GuardSettings &settings);

// Entry checks for the dialog: the value, or nothing with `message` saying why (text that is
// no whole number, a negative number, a percentage above 100, a row limit of 0). A trailing
// "%" and blanks around are accepted.
std::optional<int> ParseGuardPercent(const QString &text, QString *message);
std::optional<int> ParseGuardRowLimit(const QString &text, QString *message);
// The whole set, as the dialog saves it: empty when every value is in range, else the first
// complaint.
QString ValidateGuardSettings(const GuardSettings &settings);

// The paired rows of the query's accounts under its association (every paired row: mode,
// keyword and tick settings do not narrow it); nothing when the database refused.
std::optional<int> CountPairedRows(const QSqlDatabase &db, const ComparisonQuery &pairing);
// The pairing of the accounts under the stored association.
ComparisonQuery DefaultPairing(const QSqlDatabase &db, const QStringList &accounts);

// One row an upload would send, with the value the list shows now and the value it would
// write.
struct GuardRow
{
    QString account;
    QString numIid;
    QString skuId;
    QString title;
    QString before; // quantity or price as the list shows it
    QString after;  // the value that would be sent (for an incremental stock run: the new total)
};

struct GuardPlan
{
    enum class Kind { Stock, Price };
    Kind kind = Kind::Stock;
    QList<GuardRow> rows;
    // The paired rows the zero share is taken of; below 0: counted from the database through
    // `pairing` (mode, keyword and tick settings are ignored: every paired row of its
    // accounts counts), falling back on the rows of the plan.
    int pairedRows = -1;
    ComparisonQuery pairing;
};

// One rule that tripped, with its numbers and the text the seller reads.
struct GuardTrip
{
    GuardRule rule = GuardRule::ZeroShare;
    QString text; // names the rule and the numbers, e.g. "将有 12 / 40 个已配对宝贝(30%)..."
};

struct GuardVerdict
{
    QList<GuardTrip> trips;
    bool held() const { return !trips.isEmpty(); }
    bool tripped(GuardRule rule) const;
    // Every trip's text, one a line.
    QString text() const;
};

// Checks the plan against every rule switched on. The source rule reads the counts the
// source download records (core/source/sourcerecord.h); it does not trip before there is a
// count to compare with.
GuardVerdict EvaluateGuards(const GuardPlan &plan, const QSqlDatabase &db,
                            const GuardSettings &settings);
GuardVerdict EvaluateGuards(const GuardPlan &plan, const QSqlDatabase &db);

// What a checked run leaves for the next check (the jobs call it): a run that goes out (it
// passed, or was let through) makes the source count it was checked with the measure of the
// next one; a run the source rule held keeps the measure it was held against, so a shrunken
// source goes on holding runs however many downloads come in between.
bool RecordGuardOutcome(const QSqlDatabase &db, const GuardVerdict &verdict, bool wentOut);

// How an upload job treats the rules for its next run (StockUploadJob / PriceUploadJob
// setGuards; their checkGuards() gives the verdict before start(), for the question by hand):
// Check holds a run that trips one (start() answers NothingToDo, heldText() and
// guardVerdict() say why); Override lets the one next run through and records that it did
// (overridden()); the job falls back to Check after that run.
enum class GuardUse { Check, Override };

// The question asked before a held run by hand: the trips, then whether to go on anyway.
QString GuardQuestionText(const GuardVerdict &verdict);
// What the plan's hint and the history say about a held run: "已暂停: " and the trips.
QString GuardHeldText(const GuardVerdict &verdict);
// What the history says about a run let through despite the trips.
QString GuardOverriddenText(const GuardVerdict &verdict);

} // namespace sp
