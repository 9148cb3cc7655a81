#include "core/sync/listingjob.h"

#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/target/comparison.h"
#include "core/target/warehouse.h"
#include "core/top/topanswerreader.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QTimeZone>

#include <algorithm>

namespace sp {

namespace {

const QString kNumIid = QStringLiteral("num_iid");
const QString kAccount = QStringLiteral("account");
const QString kKeys = QStringLiteral("keys");
const QString kQuantity = QStringLiteral("quantity");
const QString kPlanned = QStringLiteral("planned");
const QString kTimeForm = QStringLiteral("yyyy-MM-dd hh:mm:ss");

struct KindDef
{
    ListingKind kind;
    TopJobKind job;
    const char *method;
    ListingTexts texts;
};

const KindDef &kindDef(ListingKind kind)
{
    static const KindDef defs[] = {
        {ListingKind::Delisting,
         TopJobKind::Delisting,
         "taobao.item.update.delisting",
         {QStringLiteral("目标店铺没有勾选要下架的宝贝."),
          QStringLiteral("是否要对目标店铺的勾选的宝贝执行商品下架?"),
          QStringLiteral("正在执行商品下架...("), QStringLiteral("完成执行商品下架."), QString()}},
        {ListingKind::Listing,
         TopJobKind::Listing,
         "taobao.item.update.listing",
         {QStringLiteral("目标店铺没有勾选要上架的宝贝."),
          QStringLiteral("是否要对目标店铺的勾选的宝贝执行商品上架?"),
          QStringLiteral("正在执行商品上架...("), QStringLiteral("完成执行商品上架."), QString()}},
        {ListingKind::Planned,
         TopJobKind::PlannedListing,
         "taobao.item.update",
         {QStringLiteral("没有勾选要\"上传计划上架时间\"的宝贝."),
          QStringLiteral("是否要执行\"上传计划上架时间\"?"),
          QStringLiteral("正在执行上传计划上架时间...("),
          QStringLiteral("完成执行上传计划上架时间."),
          QStringLiteral("完成执行上传计划上架时间,请确认.")}},
        {ListingKind::Immediate,
         TopJobKind::WarehouseListing,
         "taobao.item.update.listing",
         {QStringLiteral("仓库中等待上架的宝贝列表中没有勾选要上架的宝贝."),
          QStringLiteral("是否要对仓库中勾选的宝贝执行商品立刻上架?"),
          QStringLiteral("仓库正在执行商品立刻上架...("), QStringLiteral("完成执行商品立刻上架."),
          QString()}},
    };
    for (const KindDef &d : defs)
        if (d.kind == kind)
            return d;
    return defs[0];
}

// Whether a planned time (the shop's wall-clock time, GMT+8) lies ahead of now.
bool plannedAhead(const QString &planned, const QDateTime &nowUtc)
{
    QDateTime at = QDateTime::fromString(planned.trimmed(), kTimeForm);
    at.setTimeZone(QTimeZone(8 * 3600));
    return at.isValid() && at > nowUtc;
}

bool onComparisonList(ListingKind kind)
{
    return kind == ListingKind::Delisting || kind == ListingKind::Listing;
}

QStringList keysOf(const JobRow &row)
{
    return row.values.value(kKeys).toStringList();
}

} // namespace

const ListingTexts &ListingTextsOf(ListingKind kind)
{
    return kindDef(kind).texts;
}

TopJobKind ListingJobKind(ListingKind kind)
{
    return kindDef(kind).job;
}

QList<ListingRow> ComparisonListingRows(const std::vector<ListRow> &rows)
{
    QList<ListingRow> out;
    for (const ListRow &r : rows)
        if (r.checked)
            out.append({r.caption, r.cell(ComparisonList::kKey),
                        r.cell(ComparisonList::kNumIid).trimmed(), QString(), QString()});
    return out;
}

QList<ListingRow> WarehouseListingRows(const std::vector<ListRow> &rows)
{
    QList<ListingRow> out;
    for (const ListRow &r : rows)
        if (r.checked)
            out.append({r.cell(WarehouseList::kNick), r.cell(WarehouseList::kKey),
                        r.cell(WarehouseList::kNumIid).trimmed(), r.cell(WarehouseList::kNum),
                        r.cell(WarehouseList::kPlanTime)});
    return out;
}

ListingJob::ListingJob(ListingKind kind, QObject *parent)
    : RowJob(ListingJobKind(kind), parent), m_kind(kind)
{
    // A listing or delisting sent twice does no harm, but the job never resends on its own:
    // it reads the item back once and ends.
    setUnknownWrite(UnknownWrite::ReadBackThenStop);
    connect(this, &Job::ended, this, &ListingJob::recordEnd);
}

QString ListingJob::methodName() const
{
    return QString::fromLatin1(kindDef(m_kind).method);
}

QSqlDatabase ListingJob::database() const
{
    return m_db.isValid() ? m_db : Database::connection();
}

QString ListingJob::skippedText() const
{
    QStringList parts;
    if (m_past > 0)
        parts.append(
            QStringLiteral("有 %1 行的计划上架时间已过或无效,没有上传,仍然勾选.").arg(m_past));
    if (!m_lapsedItems.isEmpty())
        parts.append(QStringLiteral("有 %1 个宝贝的计划上架时间在上传前已过,没有上传,仍然勾选: %2")
                         .arg(m_lapsedItems.size())
                         .arg(m_lapsedItems.join(QStringLiteral(","))));
    if (!m_onSaleItems.isEmpty())
        parts.append(QStringLiteral("有 %1 个宝贝在店铺中正在出售(或无法确认),设置计划上架时间会"
                                    "将它下架,没有上传,仍然勾选: %2")
                         .arg(m_onSaleItems.size())
                         .arg(m_onSaleItems.join(QStringLiteral(","))));
    if (m_foreign > 0)
        parts.append(QStringLiteral("有 %1 行属于当前登录店铺以外的店铺(%2),没有执行,仍然勾选.")
                         .arg(m_foreign)
                         .arg(m_foreignNames.join(QStringLiteral(","))));
    return parts.join(QStringLiteral("\r\n"));
}

bool ListingJob::plan()
{
    m_startTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    m_account = context().accountName;
    if (!RowJob::plan())
        return false;
    static const RunJob jobs[] = {RunJob::Delisting, RunJob::Listing, RunJob::PlannedListing,
                                  RunJob::WarehouseListing};
    RunStart start;
    start.account = m_account;
    start.job = jobs[int(m_kind)];
    start.planned = total();
    beginRun(database(), start, planRunning());
    return true;
}

QList<RunRowEntry> ListingJob::historyRows(const JobRow &row, bool accepted,
                                           const QString &error) const
{
    const QSqlDatabase db = database();
    const QString table = onComparisonList(m_kind) ? QStringLiteral("TB_Object")
                                                   : QStringLiteral("TB_Object_Inventory");
    const bool planned = m_kind == ListingKind::Planned;
    QList<RunRowEntry> out;
    for (const QString &key : keysOf(row)) {
        RunRowEntry e;
        e.key = key;
        e.numIid = row.values.value(kNumIid).toString();
        e.skuId = readColumn(db, table, QStringLiteral("sku_id"), key);
        e.title = readColumn(db, table, QStringLiteral("title"), key);
        e.field = planned ? QStringLiteral("list_time") : QStringLiteral("approve_status");
        e.before = readColumn(db, table, e.field, key);
        e.sent = planned                            ? row.values.value(kPlanned).toString()
                 : m_kind == ListingKind::Delisting ? QStringLiteral("instock")
                                                    : QStringLiteral("onsale");
        e.accepted = accepted;
        e.error = error;
        out.append(e);
    }
    return out;
}

void ListingJob::recordEnd(const JobEnd &end)
{
    // The item the run stopped at keeps the answer it got.
    if (const JobRow *row = end.key.isEmpty() ? nullptr : findRow(end.key); row && end.isFailure())
        for (const RunRowEntry &e :
             historyRows(*row, end.kind == JobEndKind::StoreFailed, end.message))
            if (!rowRecorded(e.key))
                recordRow(database(), e);
    endRun(database(), end, m_rowCount + m_past + m_foreign);
}

QList<JobRow> ListingJob::rows()
{
    m_rowCount = 0;
    m_past = 0;
    m_foreign = 0;
    m_foreignNames.clear();
    m_lapsedItems.clear();
    m_onSaleItems.clear();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<JobRow> out;
    QHash<QString, qsizetype> items; // (account, num_iid) -> its JobRow
    for (const ListingRow &r : m_input) {
        if (r.numIid.isEmpty())
            continue;
        if (m_kind == ListingKind::Planned && r.planned.trimmed().isEmpty())
            continue; // unticked before the start: nothing to plan
        // The session acts for one shop; the platform refuses another shop's items.
        if (!m_account.isEmpty() && r.account.compare(m_account, Qt::CaseInsensitive) != 0) {
            ++m_foreign;
            if (!m_foreignNames.contains(r.account))
                m_foreignNames.append(r.account);
            continue;
        }
        const QString item = r.account.toLower() + QLatin1Char('\n') + r.numIid;
        if (const auto it = items.constFind(item); it != items.cend()) {
            // The item goes out once, with its first row's values; this row follows it.
            QVariantMap &values = out[*it].values;
            values.insert(kKeys, values.value(kKeys).toStringList() << r.key);
            ++m_rowCount;
            continue;
        }
        if (m_kind == ListingKind::Planned && !plannedAhead(r.planned, now)) {
            ++m_past;
            continue;
        }
        items.insert(item, out.size());
        out.append(JobRow{r.key, r.account,
                          QVariantMap{{kAccount, r.account},
                                      {kNumIid, r.numIid},
                                      {kKeys, QStringList{r.key}},
                                      {kQuantity, r.quantity.trimmed()},
                                      {kPlanned, r.planned.trimmed()}}});
        ++m_rowCount;
    }
    return out;
}

bool ListingJob::due(const JobRow &row) const
{
    const QStringList keys = keysOf(row);
    if (m_stillTicked && std::none_of(keys.cbegin(), keys.cend(),
                                      [this](const QString &k) { return m_stillTicked(k); }))
        return false;
    if (onComparisonList(m_kind))
        return true;
    // A warehouse row deleted meanwhile is not listed behind the user's back.
    QSqlQuery q(database());
    q.prepare(QStringLiteral("select 1 from TB_Object_Inventory where Uniqid = ?"));
    q.addBindValue(row.key);
    return q.exec() && q.next();
}

std::optional<TopRequest> ListingJob::checkRequest(const JobRow &row)
{
    if (m_kind != ListingKind::Planned)
        return std::nullopt;
    return readBackRequest(row);
}

bool ListingJob::checkPasses(const JobRow &row, const TopAnswer &answer)
{
    const QString numIid = row.values.value(kNumIid).toString();
    // The time is the shop's from the moment the request goes out: one that passed while the
    // rows before it were sent would list the item at once.
    if (!plannedAhead(row.values.value(kPlanned).toString(), QDateTime::currentDateTimeUtc())) {
        m_lapsedItems.append(numIid);
        return false;
    }
    // An answer that is not the item list tells nothing: the item may be on sale.
    if (!TopAnswerReader::isAnswerTo(answer.reading, readMethod())) {
        m_onSaleItems.append(numIid);
        return false;
    }
    for (const TopItem &item : answer.reading.list.items)
        if (item.fields.value(kNumIid).trimmed() == numIid &&
            item.fields.value(QStringLiteral("approve_status")).trimmed() == u"onsale") {
            m_onSaleItems.append(numIid);
            return false;
        }
    return true;
}

QString ListingJob::summedQuantity(const JobRow &row) const
{
    // The item's quantity over the rows of the row's account only: an item kept under two
    // account names must not go on sale with twice its stock. Empty when there are none.
    QSqlQuery q(database());
    q.prepare(QStringLiteral("select sum(num) from TB_Object where num_iid = ? and UserID = ? "
                             "collate nocase"));
    q.addBindValue(row.values.value(kNumIid).toString());
    q.addBindValue(row.values.value(kAccount).toString());
    if (!q.exec() || !q.next() || q.value(0).isNull())
        return QString();
    return QString::number(q.value(0).toLongLong());
}

TopRequest ListingJob::request(const JobRow &row)
{
    TopRequest r(methodName(), TopRequest::Session::Seller);
    const QString numIid = row.values.value(kNumIid).toString();
    switch (m_kind) {
    case ListingKind::Delisting:
        r.add(kNumIid, numIid);
        break;
    case ListingKind::Listing:
        r.add(QStringLiteral("num"), summedQuantity(row)).add(kNumIid, numIid);
        break;
    case ListingKind::Planned:
        r.add(kNumIid, numIid)
            .add(QStringLiteral("list_time"), row.values.value(kPlanned).toString());
        break;
    case ListingKind::Immediate:
        r.add(QStringLiteral("num"), row.values.value(kQuantity).toString()).add(kNumIid, numIid);
        break;
    }
    return r;
}

bool ListingJob::applyRow(const JobRow &row, QString *message)
{
    const QString numIid = row.values.value(kNumIid).toString();
    const QStringList keys = keysOf(row);
    const QString planned = row.values.value(kPlanned).toString();
    QSqlDatabase db = database();
    QStringList statements;
    switch (m_kind) {
    case ListingKind::Delisting:
        statements << QStringLiteral("update TB_Object set approve_status = 'instock' where "
                                     "num_iid = :id");
        break;
    case ListingKind::Listing:
        statements << QStringLiteral("update TB_Object set approve_status = 'onsale' where "
                                     "num_iid = :id");
        break;
    case ListingKind::Planned:
        break;
    case ListingKind::Immediate:
        // The comparison modes must stop offering the item as one to list.
        statements << QStringLiteral("delete from TB_Object_Inventory where num_iid = :id")
                   << QStringLiteral("update TB_Object set approve_status = 'onsale' where "
                                     "num_iid = :id");
        break;
    }
    bool ok = db.transaction();
    // Read before the records change; written in the same transaction as they are.
    const QList<RunRowEntry> history = historyRows(row, true);
    for (const QString &sql : statements) {
        QSqlQuery q(db);
        q.prepare(sql);
        q.bindValue(QStringLiteral(":id"), numIid);
        ok = ok && q.exec();
    }
    if (m_kind == ListingKind::Planned)
        for (const QString &key : keys) {
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("update TB_Object_Inventory set list_time = ? where Uniqid = ?"));
            q.addBindValue(planned);
            q.addBindValue(key);
            ok = ok && q.exec();
        }
    if (ok)
        for (const RunRowEntry &e : history)
            recordRow(db, e);
    if (!ok || !db.commit()) {
        db.rollback();
        *message = profile().errorPrefix + QStringLiteral("保存失败: 店铺:") +
                   row.values.value(kAccount).toString() + QStringLiteral(" 宝贝:") + numIid;
        return false;
    }
    countDone(int(keys.size()) - 1);
    emit listingApplied(keys, planned);
    return true;
}

std::optional<TopRequest> ListingJob::readBackRequest(const JobRow &row)
{
    // taobao.items.list.get with the seller's session gives the item's state and listing time.
    TopRequest r(readMethod(), TopRequest::Session::Seller);
    r.add(QStringLiteral("fields"), QStringLiteral("num_iid,approve_status,list_time"))
        .add(QStringLiteral("num_iids"), row.values.value(kNumIid).toString());
    return r;
}

RowJob::ReadBackVerdict ListingJob::readBack(const JobRow &row, const TopAnswer &answer)
{
    if (!TopAnswerReader::isAnswerTo(answer.reading, readMethod()))
        return ReadBackVerdict::Unknown;
    const QString numIid = row.values.value(kNumIid).toString();
    for (const TopItem &item : answer.reading.list.items) {
        if (item.fields.value(kNumIid).trimmed() != numIid)
            continue;
        const QString status = item.fields.value(QStringLiteral("approve_status")).trimmed();
        bool applied = false;
        switch (m_kind) {
        case ListingKind::Delisting:
            applied = status == u"instock";
            break;
        case ListingKind::Listing:
        case ListingKind::Immediate:
            applied = status == u"onsale";
            break;
        case ListingKind::Planned:
            applied = item.fields.value(QStringLiteral("list_time")).trimmed() ==
                      row.values.value(kPlanned).toString();
            break;
        }
        return applied ? ReadBackVerdict::Applied : ReadBackVerdict::NotApplied;
    }
    return ReadBackVerdict::Unknown;
}

bool ListingJob::finish(QString *message)
{
    if (!onComparisonList(m_kind))
        return true;
    if (Settings(database()).setText(Setting::LastTargetUpdate, m_startTime))
        return true;
    *message = profile().errorPrefix + QStringLiteral("保存上传时间失败.");
    return false;
}

QString ListingJob::captionFor(const JobProgress &progress) const
{
    const QString text = texts().caption + QString::number(progress.percent) + QStringLiteral("%)");
    if (m_kind == ListingKind::Planned)
        return QStringLiteral("店铺:") + m_account + QStringLiteral("\r\n") + text;
    if (progress.done == 0)
        return QStringLiteral("店铺:") + progress.rowCaption + QStringLiteral("\r\n") + text;
    return text;
}

} // namespace sp
