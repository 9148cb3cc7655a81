#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace sp {

// The numbered settings (rows of _Parameter) by name. Each key carries the form of its value,
// so a flag is only read as a flag and an index only as a number. The numbers live in this
// header and nowhere else; settings.cpp holds the rest of the table (names, creation values).
enum class SettingKind { Text, Integer, Flag };

template <SettingKind K> struct SettingKey
{
    int nm;
};
using TextSetting = SettingKey<SettingKind::Text>;
using IntSetting = SettingKey<SettingKind::Integer>;
using FlagSetting = SettingKey<SettingKind::Flag>;

namespace Setting {
// Time of the last completed source download, yyyy/mm/dd hh:mm:ss.
inline constexpr TextSetting LastSourceDownload{1};
// Time of the last completed target download or upload job, same form.
inline constexpr TextSetting LastTargetUpdate{2};
// The account last chosen in the account box.
inline constexpr TextSetting LastAccount{3};
// Ticked group names of the source and target address lists, joined by commas.
inline constexpr TextSetting SourceGroups{4};
inline constexpr TextSetting TargetGroups{5};
inline constexpr FlagSetting EasySku{6};
// The add-address dialog, per list kind: shop address, keyword, shop type index.
inline constexpr TextSetting AddSourceShopAddress{10};
inline constexpr TextSetting AddSourceKeyword{11};
inline constexpr IntSetting AddSourceShopType{12};
inline constexpr TextSetting AddTargetShopAddress{20};
inline constexpr TextSetting AddTargetKeyword{21};
inline constexpr IntSetting AddTargetShopType{22};
// Quantity and price formulas, their fields joined by ';'.
inline constexpr TextSetting QuantityFormula{30};
inline constexpr TextSetting PriceFormula{31};
// The sync plan: interval in minutes and its two steps.
inline constexpr IntSetting SyncInterval{100};
inline constexpr FlagSetting SyncDownloadSource{101};
inline constexpr FlagSetting SyncUploadStock{102};
inline constexpr FlagSetting HideNonUniqueAssociation{200};
// Days the run history of uploads is kept; 0 keeps it all.
inline constexpr IntSetting HistoryKeepDays{310};
// The guard rules checked before an upload: each rule's switch and limit (percentages whole
// numbers 0..100, the row limit a count).
inline constexpr FlagSetting GuardZeroShareOn{400};
inline constexpr IntSetting GuardZeroSharePercent{401};
inline constexpr FlagSetting GuardSourceShareOn{402};
inline constexpr IntSetting GuardSourceSharePercent{403};
inline constexpr FlagSetting GuardPriceDropOn{404};
inline constexpr IntSetting GuardPriceDropPercent{405};
inline constexpr FlagSetting GuardRowLimitOn{406};
inline constexpr IntSetting GuardRowLimit{407};
// The zero share trips only when at least this many rows would go to zero.
inline constexpr IntSetting GuardZeroShareMinRows{408};
// TB_Source's row count after the last complete source download and after the one before it,
// the count the last upload that went out was checked against, and "a source download started
// and has not completed".
inline constexpr IntSetting SourceRowsLast{410};
inline constexpr IntSetting SourceRowsPrevious{411};
inline constexpr IntSetting SourceRowsAccepted{412};
inline constexpr FlagSetting SourceDownloadIncomplete{413};
// Index of the stock update box (0 full, 1 incremental) and of the association value box.
inline constexpr IntSetting StockUpdateMode{9998};
inline constexpr IntSetting AssociationValue{9999};
} // namespace Setting

// How a row comes to exist.
enum class SettingOrigin {
    BaseTables, // in every database from the start
    Migration,  // added by a migration step
    OnDemand,   // inserted by the program where it first needs it
};

struct SettingInfo
{
    int nm;
    const char *name;
    SettingKind kind;
    SettingOrigin origin;
    QString createValue; // the value and description the row is created with
    QString description;
};

class Settings final
{
public:
    explicit Settings(const QSqlDatabase &db) : m_db(db) {}

    // The whole table, in order of number.
    static const std::vector<SettingInfo> &table();
    static const SettingInfo &info(int nm);
    template <SettingKind K> static const SettingInfo &info(SettingKey<K> key)
    {
        return info(key.nm);
    }
    // A statement that inserts the row with its creation value and description unless it
    // exists, for the schema's step lists.
    template <SettingKind K> static QString insertStatement(SettingKey<K> key)
    {
        return insertStatement(key.nm);
    }
    // One statement that inserts every row the base tables start with.
    static QString baseRowsStatement();

    // Reading goes to the table every time; a missing row reads as the empty text.
    QString text(TextSetting key) const;
    // nullopt when the row is missing or does not hold a decimal integer.
    std::optional<int> intValue(IntSetting key) const;
    int intValue(IntSetting key, int fallback) const { return intValue(key).value_or(fallback); }
    // True when the row holds "1".
    bool flag(FlagSetting key) const;

    // Writing updates an existing row only; false when the database refused the statement.
    bool setText(TextSetting key, const QString &value) const;
    bool setInt(IntSetting key, int value) const;
    bool setFlag(FlagSetting key, bool on) const;

    template <SettingKind K> bool exists(SettingKey<K> key) const { return exists(key.nm); }
    // Inserts the row with the table's creation value and description when it is missing.
    template <SettingKind K> bool ensure(SettingKey<K> key) const { return ensure(key.nm); }

private:
    static QString insertStatement(int nm);
    bool exists(int nm) const;
    bool ensure(int nm) const;

    QSqlDatabase m_db;
};

} // namespace sp
