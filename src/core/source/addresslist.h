#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace sp {

// The two address lists share TB_URL and TB_Groups, told apart by their Tag.
enum class ListKind { Source = 0, Target = 1 };

inline int tagOf(ListKind kind)
{
    return kind == ListKind::Source ? 0 : 1;
}

// The outcome of a command: whether it changed what it was asked to, and the text the window
// shows for it (empty when the command shows nothing).
struct ListResult
{
    bool ok = true;
    QString message;
    int changed = 0; // rows (or groups) written
    int left = 0;    // rows the command had to leave as they were
};

// The main merchant code a row shows: a custom code of "null" (any case) means none, any other
// custom code wins, else the shop's own code.
QString DisplayMerchantCode(const QString &outerId, const QString &outerId2);

// The same code as compared between the lists in SQL: the custom code when it is not empty,
// else the shop's own code; "null" is not special here. Never NULL. `alias` prefixes columns.
QString EffectiveCodeSql(const QString &alias = QString());

// The list's "宝贝状态": empty while the address has never been downloaded (no state known),
// else the state every list shows (ApproveStatusText).
QString AddressStatusText(const QString &approveStatus);

// One row of the list as the window shows it.
struct AddressRow
{
    qint64 id = 0;
    QString code; // display form
    QString numIid;
    QString title;
    QString detailUrl;
    QString status; // display text
    QString nick;
    bool checked = false;
};

struct AddressFilter
{
    QStringList groups;          // ticked group names; none means every group of the kind
    QString keyword;             // plain "contains"; empty matches every row
    bool missingInOther = false; // only rows whose codes the other list kind lacks
};

class AddressList final
{
public:
    AddressList(const QSqlDatabase &db, ListKind kind) : m_db(db), m_kind(kind) {}

    ListKind kind() const { return m_kind; }

    // The rows of this kind under the filter, ordered by the shop's code.
    std::vector<AddressRow> rows(const AddressFilter &filter, QString *error = nullptr) const;
    // Every row of this kind.
    int total() const;
    // " 共 n 项  ,  当前显示m 项"
    static QString totalText(int total, int shown);

    // Stores the tick of each listed row; rows not listed keep theirs.
    ListResult saveChecks(const std::vector<std::pair<qint64, bool>> &checks) const;
    ListResult deleteRows(const QList<qint64> &ids) const;
    // Refuses a group that is not one of this kind, so no row ends up outside its list.
    ListResult moveToGroup(const QList<qint64> &ids, qint64 groupId) const;

    static QString deleteQuestion(int count, const QString &focusedUrl);
    static QString moveQuestion(int count, const QString &groupName);

private:
    QSqlDatabase m_db;
    ListKind m_kind;
};

// Runs `sql` over a set of rows in one statement and one transaction. `sql` names the rows with
// the token IdSetToken ("Uniqid in %ids"); `values` are bound first, the id set last (as one
// JSON array, so 50,000 rows cost one statement). Rolls back and gives the database's text on
// failure. `changed` counts affected rows.
inline constexpr char IdSetToken[] = "%ids";
bool ExecForIds(const QSqlDatabase &db, const QString &sql, const QList<qint64> &ids,
                const QVariantList &values, int *changed, QString *error);
// The item ids of a list's ticked addresses, in list order, each once. An id that is not all
// digits goes to badIds: it would fail its whole batch at the gateway, every run.
struct TickedItemIds
{
    QStringList ids;
    QStringList badIds;
    int addresses = 0; // ticked addresses with an item id, repeats counted
};
// False with the database's text and the statement in `error` on failure. `groups` (names,
// trimmed as the group box compares them) restricts the read to those groups; none reads all.
bool ReadTickedItemIds(const QSqlDatabase &db, ListKind kind, TickedItemIds *out, QString *error,
                       const QStringList &groups = {});

// The SQL that stands for a bound id set: a subquery over one JSON array parameter.
QString IdSetSql();
// The id set as the parameter IdSetSql() reads.
QString IdSetParam(const QList<qint64> &ids);

} // namespace sp
