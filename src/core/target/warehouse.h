#pragma once

#include "core/lists/listrow.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariantList>

#include <vector>

class QSqlDatabase;

namespace sp {

// Which source-side list the warehouse list is restricted to (_chkInventory00 .. 03). An item
// is listed once for every partner row the join finds.
enum class WarehouseJoin {
    All = 0,        // every stored warehouse item
    PriceList = 1,  // outer_id in TB_Source_Price
    StockList = 2,  // outer_id in TB_Source_Stock
    SourceUrls = 3, // outer_id or outer_id2 of an address (TB_URL, kind 0)
};

// What the warehouse list shows: the join, the keyword and the account.
struct WarehouseQuery final
{
    WarehouseJoin join = WarehouseJoin::All;
    bool onlyOnSale = true; // with SourceUrls: only addresses whose approve_status is onsale
    QString keyword;        // plain "contains" over six columns; empty: no keyword condition
    QString nick;           // the account box text: only rows downloaded for this seller
};

// The warehouse list _RzListView_Inventory: one row per TB_Object_Inventory row (times the
// partner rows of the join). The caption is the title; the sub-items follow.
class WarehouseList final
{
public:
    static constexpr int kTitle = -1;     // the caption, "宝贝名称"
    static constexpr int kOuterId = 0;    // "商家编码"
    static constexpr int kListTime = 1;   // "上架时间", kTimeFormat or empty
    static constexpr int kDelistTime = 2; // "下架时间", kTimeFormat or empty
    static constexpr int kRemaining = 3;  // "剩余时间", "d天h小时m分钟" or empty
    // "计划上架时间": kTimeFormat, empty when none is defined. Lives in the list only: every
    // reload empties it, nothing stores it.
    static constexpr int kPlanTime = 4;
    static constexpr int kShowcase = 5;  // "橱窗推荐": "已推荐" / "未推荐"
    static constexpr int kValidThru = 6; // "有效天数"
    static constexpr int kNum = 7;       // "数量": the item's quantity as stored (digits)
    static constexpr int kPrice = 8;     // "价格": yuan with two decimals
    static constexpr int kNumIid = 9;    // "商品数字ID"
    static constexpr int kSkuId = 10;    // "SKUID" (empty: the download stores none)
    static constexpr int kStatus = 11;   // "状态": "销售中" / "已下架"
    static constexpr int kNick = 12;     // "卖家昵称": the seller account the row belongs to
    static constexpr int kKey = 13;      // TB_Object_Inventory.Uniqid (no column)
    static constexpr int kSubItems = 14;

    // Text form of every date-time cell, and of the planned time the listing jobs send.
    static inline const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

    struct Result final
    {
        bool ok = false;
        QString error; // the database's message when !ok
        std::vector<ListRow> rows;
    };

    // One statement, values bound: the rows the list shows for this query, unticked, planned
    // time empty, remaining time counted from now. Safe to call off the GUI thread with a
    // connection of that thread.
    static Result load(QSqlDatabase &db, const WarehouseQuery &query, const QDateTime &now);
    // The statement load() runs, its values in binds: one row per warehouse row of the account
    // (and keyword) with the number of partner rows it is listed for (0: not listed).
    static QString statement(const WarehouseQuery &query, QVariantList *binds);
};

// Time left until delistTime ("d天h小时m分钟", absolute difference, parts cut off); empty when
// delistTime is empty or not a readable date-time.
QString RemainingTime(const QString &delistTime, const QDateTime &now);

// Planned listing times for ticked rows, walked from the bottom of the list up: result[0] is
// the bottom-most ticked row. Each time is followed by time + interval while it is before the
// end time of its own day, else by the next day at the start's time of day.
struct PlanSchedule final
{
    QDateTime start;
    QTime end;
    int intervalMinutes = 5;
};
std::vector<QDateTime> PlanTimes(const PlanSchedule &schedule, int count);

// Deletes TB_Object_Inventory rows by Uniqid in one transaction; false and the database's
// message when it failed (nothing deleted then).
bool DeleteWarehouseRows(QSqlDatabase &db, const QList<qint64> &keys, QString *error);

} // namespace sp
