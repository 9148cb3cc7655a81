#pragma once

#include "core/lists/listcompare.h"
#include "core/lists/listrow.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <vector>

namespace sp {

// The two lists that stand in for the supplier shop: prices per main merchant code
// (TB_Source_Price) and quantities per SKU (TB_Source_Stock).
enum class CustomListKind { Price, Stock };

// Which rows a list shows.
struct CustomListFilter
{
    // Rows whose searched texts contain the keyword as typed (a plain "contains": % and _ match
    // themselves; bound, never spliced). Empty: all rows. The price list searches the main
    // merchant code, the stock list the main merchant code, colour, size and SKU code. The
    // caller trims it or not (the price tab trims, the stock tab does not).
    QString keyword;
    // Price list only ("仅显示目标列表没有的商品"): only codes that no TB_Object row of
    // `account` carries (letters without case; a NULL code counts as empty). Ignored for stock.
    bool missingInTarget = false;
    QString account; // the account chosen in the main window; bound
};

// What an edit, delete, clear or merge did. On failure nothing was written and `message` says
// why in words for the user.
struct CustomListResult
{
    bool ok = true;
    QString message;
    int changed = 0; // rows written, deleted or merged away
    // Edits: the cell text to show after a written edit ("12.9" as a quantity shows "12",
    // "12.50" as a price "12.5"); empty otherwise.
    QString cell;
};

// The cells of one list row (ListRow): the caption is the running number "1", "2", ... in load
// order; the sub-items follow the constants below; the last one is the hidden Uniqid (no
// column). The image index is 0.
class CustomList final
{
public:
    CustomList() = delete;

    // Price list sub-items.
    static constexpr int kPriceOuterId = 0; // "主商家编码", outer_id
    static constexpr int kPrice = 1;        // "价格", Price: 12.5 / 9.99 / 100
    static constexpr int kPriceKey = 2;     // Uniqid (hidden)

    // Stock list sub-items.
    static constexpr int kStockOuterId = 0; // "主商家编码", outer_id
    static constexpr int kColor = 1;        // "颜色", color
    static constexpr int kSku = 2;          // "SKU(尺码)", sku
    static constexpr int kOuterIdSku = 3;   // "SKU商家编码", outer_id_sku
    static constexpr int kOldCode = 4;      // "货号", oldcode
    static constexpr int kNum = 5;          // "数量", num
    static constexpr int kStockKey = 6;     // Uniqid (hidden)

    // The sub-item that holds the Uniqid, and a row's Uniqid.
    static int keySubItem(CustomListKind kind);
    static qint64 keyOf(CustomListKind kind, const ListRow &row);

    // The visible columns in order, caption first: "序号", then one per sub-item before the
    // key. The import's messages name a field by its column.
    static QStringList columnCaptions(CustomListKind kind);
    // How a list column sorts (column 0 = caption, k = sub-item k-1): the running number, the
    // price and the quantity by their value (99.5 before 100.5), the texts as texts. The rows
    // carry no extra key: set this rule per column on the view.
    static SortRule sortRule(CustomListKind kind, int column);

    // The table a list lives in.
    static QString tableName(CustomListKind kind);
    // The longest text a sub-item takes (codes 128, colour and size 256, 货号 64); 0 for the
    // number sub-items and the key.
    static int maxLength(CustomListKind kind, int subItem);
};

// Loads a list: one bound statement, rows in the order they were stored (Uniqid). Empty with
// the database's text in `error` (when given) on failure.
std::vector<ListRow> LoadCustomList(const QSqlDatabase &db, CustomListKind kind,
                                    const CustomListFilter &filter, QString *error = nullptr);

// Edits one cell of the row with that Uniqid, in one transaction. `subItem` is one of the
// visible sub-items of the kind. `oldCell` is the cell as shown now: an edit whose new value
// reads the same (a text equal to it; a price or quantity of the same value once read) writes
// nothing and returns ok with changed 0. Rules:
//  - texts: stored exactly as given, at most maxLength() characters;
//  - price: digits with an optional "." and 1-2 decimals (".5" is 0.5), spaces around allowed,
//    not negative, not empty; the same rule as the import;
//  - quantity: a plain decimal number (optional minus, digits, optional "." and digits), cut
//    towards zero (12.9 -> 12, -3.7 -> -3), within the 32-bit range.
// A refused value writes nothing and says why. A missing row is a failure too.
CustomListResult EditCustomListCell(const QSqlDatabase &db, CustomListKind kind, qint64 id,
                                    int subItem, const QString &newValue, const QString &oldCell);

// Deletes the rows with these Uniqids (the selection), in one transaction; changed = rows gone.
CustomListResult DeleteCustomListRows(const QSqlDatabase &db, CustomListKind kind,
                                      const QList<qint64> &ids);
// Deletes every row of the list, in one transaction; message is the completion text.
CustomListResult ClearCustomList(const QSqlDatabase &db, CustomListKind kind);

// Merges the stock rows that are one SKU, in one transaction: rows group by main merchant
// code, colour, size, SKU code and 货号 compared as the joins compare them (letters without
// case); each group keeps its first row (lowest Uniqid) with that row's texts, in the order of
// the first rows, and the quantity becomes the group's sum. A sum outside the 32-bit range
// refuses the whole merge and leaves the list as it was. changed = rows merged away; message
// is the completion text on success, the reason on failure.
CustomListResult MergeCustomStockRows(const QSqlDatabase &db);

// The texts and questions the two tabs show, to be used as they stand.
class CustomListText final
{
public:
    CustomListText() = delete;

    // Totals bar: "  共 0 项" before the first load, " 当前显示共 N 项" after each load or delete.
    static QString initialTotals();
    static QString shownText(int count);
    // Progress panel caption while loading.
    static QString loadingCaption();

    // Import: the Yes/No question, the progress caption before the first line and with
    // "(i/n)", and the success text. The failure text comes with the import's result
    // (customlistimport.h).
    static QString importQuestion(CustomListKind kind);
    static QString importCaption(CustomListKind kind);
    static QString importProgressCaption(CustomListKind kind, int line, int lines);
    static QString importSuccess(CustomListKind kind, int count);

    // Edits: "请选择要修改的项." without a selection.
    static QString noEditSelection();

    // Delete: "请选择要删除的项" without a selection; the question names the selected row's
    // main merchant code when one row is selected, else the count.
    static QString noDeleteSelection();
    static QString deleteQuestion(int count, const QString &selectedCode);

    // Clear ("清空自定义商品价格表" / "清空自定义商品库存列表"): the question and completion
    // text.
    static QString clearQuestion(CustomListKind kind);
    static QString clearDone(CustomListKind kind);

    // Merge ("合并重复行"): the question and completion text.
    static QString mergeQuestion();
    static QString mergeDone();
};

} // namespace sp
