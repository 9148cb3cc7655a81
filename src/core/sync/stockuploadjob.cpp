#include "core/sync/stockuploadjob.h"

#include "core/base/money.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/db/sqlhelpers.h"
#include "core/top/topanswerreader.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>

#include <utility>

namespace sp {

namespace {

const QString kNumIid = QStringLiteral("num_iid");
const QString kSkuId = QStringLiteral("sku_id");
const QString kQuantity = QStringLiteral("quantity");
const QString kOld = QStringLiteral("old");
const QString kAccount = QStringLiteral("account");
const QString kShown = QStringLiteral("shown");

QString rowName(const QString &account, const QString &numIid, const QString &skuId)
{
    QString name = QStringLiteral("店铺:") + account + QStringLiteral(" 宝贝:") + numIid;
    if (!skuId.isEmpty())
        name += QStringLiteral(" SKU:") + skuId;
    return name;
}

QString rowName(const JobRow &row)
{
    return rowName(row.values.value(kAccount).toString(), row.values.value(kNumIid).toString(),
                   row.values.value(kSkuId).toString());
}

} // namespace

std::optional<qint64> ReadSkuQuantity(const TopReading &reading, const QString &numIid,
                                      const QString &skuId)
{
    // The documented answer is item_sku_get_response holding one <sku> with the fields asked
    // for; outside any <item> the reader keeps them as the answer's own fields.
    if (numIid.trimmed().isEmpty() || skuId.trimmed().isEmpty() ||
        !TopAnswerReader::isAnswerTo(reading, StockUploadJob::skuReadMethod(), numIid) ||
        !reading.list.items.isEmpty())
        return std::nullopt;
    const TopFields &sku = reading.list.head;
    if (sku.value(kSkuId).trimmed() != skuId.trimmed())
        return std::nullopt;
    return ParseCount(sku.value(kQuantity));
}

std::optional<qint64> ReadSkuQuantity(const QString &answer, const QString &numIid,
                                      const QString &skuId)
{
    return ReadSkuQuantity(TopAnswerReader::read(answer), numIid, skuId);
}

QList<StockUploadRow> StockUploadRows(const std::vector<ListRow> &rows)
{
    QList<StockUploadRow> out;
    for (const ListRow &r : rows) {
        if (!r.checked)
            continue;
        out.append({r.caption, r.cell(ComparisonList::kKey),
                    r.cell(ComparisonList::kNumIid).trimmed(),
                    r.cell(ComparisonList::kSkuId).trimmed(), r.cell(ComparisonList::kNum),
                    r.cell(ComparisonList::kSourceNum)});
    }
    return out;
}

StockUploadJob::StockUploadJob(QObject *parent)
    : UploadJob(TopJobKind::StockUpload, RunJob::Stock, parent)
{
}

QString StockUploadJob::noRowText()
{
    return QStringLiteral("目标店铺没有勾选要更新新库存的宝贝.");
}

QString StockUploadJob::questionText()
{
    return QStringLiteral("是否要上传更新目标店铺的宝贝库存数量?");
}

QString StockUploadJob::doneCaption()
{
    return QStringLiteral("上传完成.");
}

QString StockUploadJob::skippedText() const
{
    QStringList parts;
    if (m_invalid > 0)
        parts.append(QStringLiteral("有 %1 行的库存数量无效,没有上传(第一行 %2).")
                         .arg(m_invalid)
                         .arg(m_firstInvalid));
    if (m_duplicates > 0)
        parts.append(
            QStringLiteral("有 %1 行与前面的行是同一个SKU,没有重复上传.").arg(m_duplicates));
    return parts.join(QStringLiteral("\r\n"));
}

bool StockUploadJob::plan()
{
    m_mode = m_modeNext;
    // Setting a full quantity twice does no harm; an increment applied twice does.
    setUnknownWrite(m_mode == StockUpdate::Full ? UnknownWrite::Resend : UnknownWrite::ReadBack);
    m_held.clear();
    m_readBackText.clear();
    m_shopQuantity.reset();
    m_startTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    if (!RowJob::plan())
        return false;
    RunStart start;
    start.account = context().accountName;
    start.job = RunJob::Stock;
    start.mode =
        m_mode == StockUpdate::Full ? QStringLiteral("full") : QStringLiteral("incremental");
    return passGuards(start);
}

int StockUploadJob::plannedRequests()
{
    if (state() != JobState::Idle)
        return 0;
    const StockUpdate mode = std::exchange(m_mode, m_modeNext);
    const int n = int(rows().size());
    m_mode = mode;
    return n;
}

RunRowEntry StockUploadJob::historyRow(const JobRow &row, bool accepted, const QString &error) const
{
    RunRowEntry e;
    e.key = row.key;
    e.numIid = row.values.value(kNumIid).toString();
    e.skuId = row.values.value(kSkuId).toString();
    e.title = readColumn(database(), QStringLiteral("TB_Object"), QStringLiteral("title"), row.key);
    e.field = QStringLiteral("num");
    e.before = row.values.value(kShown).toString();
    e.sent = QString::number(row.values.value(kQuantity).toLongLong());
    e.accepted = accepted;
    e.error = error;
    return e;
}

QString StockUploadJob::firstAccount() const
{
    return m_input.isEmpty() ? QString() : m_input.first().account;
}

bool StockUploadJob::storeSettled(const UnsettledWrite &write, const ReadBackResult &shop)
{
    const std::optional<qint64> now = ParseCount(shop.shop);
    if (!now)
        return true; // the item is gone from the shop: nothing to store
    // The shop's value is the list's target quantity; an increment is done with.
    QSqlQuery q(database());
    return ExecBound(
        q,
        write.mode == u"incremental"
            ? QStringLiteral("update TB_Object set bcheck = 0, num = ? where Uniqid = ?")
            : QStringLiteral("update TB_Object set num = ? where Uniqid = ?"),
        {*now, write.row.entry.key});
}

QList<JobRow> StockUploadJob::writeRows()
{
    m_invalid = 0;
    m_firstInvalid.clear();
    m_duplicates = 0;
    const bool full = m_mode == StockUpdate::Full;
    QList<JobRow> out;
    QSet<QString> skus;
    m_guardPlan = GuardPlan{};
    m_guardPlan.kind = GuardPlan::Kind::Stock;
    QStringList accounts;
    for (const StockUploadRow &r : m_input) {
        const std::optional<qint64> quantity = ParseSignedCount(r.source);
        // The platform takes a whole number; a full quantity below zero is refused, and a
        // value the list shows wrongly must never reach the shop.
        if (!quantity || (full && *quantity < 0) || r.numIid.isEmpty()) {
            if (m_invalid++ == 0)
                m_firstInvalid = rowName(r.account, r.numIid, r.skuId) +
                                 QStringLiteral(" 数量:\"") + r.source + QStringLiteral("\"");
            continue;
        }
        // Two rows for one SKU would set it twice, and add an increment twice.
        const QString sku = r.account + QLatin1Char('\n') + r.numIid + QLatin1Char('\n') + r.skuId;
        if (skus.contains(sku)) {
            ++m_duplicates;
            continue;
        }
        skus.insert(sku);
        const std::optional<qint64> old = ParseSignedCount(r.target);
        // What the shop would hold afterwards: the change added in the incremental mode.
        QString after;
        if (full)
            after = QString::number(*quantity);
        else if (old)
            after = QString::number(*old + *quantity);
        m_guardPlan.rows.append({r.account, r.numIid, r.skuId, QString(), r.target, after});
        if (!accounts.contains(r.account))
            accounts.append(r.account);
        out.append(JobRow{r.key, r.account,
                          QVariantMap{{kAccount, r.account},
                                      {kShown, r.target},
                                      {kNumIid, r.numIid},
                                      {kSkuId, r.skuId},
                                      {kQuantity, *quantity},
                                      {kOld, old ? QVariant(*old) : QVariant()}}});
    }
    m_guardPlan.pairing = guardPairing(accounts);
    return out;
}

bool StockUploadJob::wanted(const JobRow &row) const
{
    if (m_stillTicked && !m_stillTicked(row.key))
        return false;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("select 1 from TB_Object where Uniqid = ?"));
    q.addBindValue(row.key);
    // A record that cannot be looked up is not written blindly either.
    return q.exec() && q.next();
}

TopRequest StockUploadJob::request(const JobRow &row)
{
    TopRequest r(methodName(), TopRequest::Session::Seller);
    r.add(kNumIid, row.values.value(kNumIid).toString())
        .add(kQuantity, QString::number(row.values.value(kQuantity).toLongLong()))
        .add(QStringLiteral("type"),
             m_mode == StockUpdate::Full ? QStringLiteral("1") : QStringLiteral("2"));
    const QString skuId = row.values.value(kSkuId).toString();
    if (!skuId.isEmpty())
        r.add(kSkuId, skuId);
    return r;
}

std::optional<qint64> StockUploadJob::shopQuantity(const JobRow &row, const TopItemList &list)
{
    const QString numIid = row.values.value(kNumIid).toString();
    const QString skuId = row.values.value(kSkuId).toString();
    for (const TopItem &item : list.items) {
        if (item.fields.value(kNumIid).trimmed() != numIid)
            continue;
        if (skuId.isEmpty())
            return ParseCount(item.fields.value(QStringLiteral("num")));
        for (const TopFields &sku : item.skus)
            if (sku.value(kSkuId).trimmed() == skuId)
                return ParseCount(sku.value(kQuantity));
    }
    return std::nullopt;
}

bool StockUploadJob::confirms(const JobRow &row, const TopRequest &sent,
                              const TopAnswer &answer) const
{
    m_shopQuantity.reset();
    if (!TopAnswerReader::isAnswerTo(answer.reading, sent.method(), sent.value(kNumIid)))
        return false;
    const std::optional<qint64> now = shopQuantity(row, answer.reading.list);
    // With SKUs listed the answer must name the SKU that was written.
    if (!row.values.value(kSkuId).toString().isEmpty() && !now)
        return false;
    m_shopQuantity = now;
    return true;
}

bool StockUploadJob::applyRow(const JobRow &row, QString *message)
{
    const qint64 quantity = row.values.value(kQuantity).toLongLong();
    qint64 shown = quantity;
    if (m_mode == StockUpdate::Incremental) {
        // What the shop says it holds now; the sum only when the answer gives none.
        const QVariant old = row.values.value(kOld);
        if (m_shopQuantity)
            shown = *m_shopQuantity;
        else if (old.isValid())
            shown = old.toLongLong() + quantity;
    }
    m_shopQuantity.reset();
    QSqlDatabase db = database();
    // The record and its history line are one: a kill leaves both or neither.
    bool ok = db.transaction();
    QSqlQuery q(db);
    // Incremental rows are ticked by bcheck: a written row is not offered again.
    q.prepare(m_mode == StockUpdate::Full
                  ? QStringLiteral("update TB_Object set num = ? where Uniqid = ?")
                  : QStringLiteral("update TB_Object set bcheck = 0, num = ? where Uniqid = ?"));
    q.addBindValue(shown);
    q.addBindValue(row.key);
    ok = ok && q.exec();
    if (ok)
        recordRow(db, historyRow(row, true));
    if (!ok || !db.commit()) {
        db.rollback();
        *message = profile().errorPrefix + QStringLiteral("保存失败: ") + rowName(row);
        return false;
    }
    emit quantityWritten(row.key, QString::number(shown));
    return true;
}

std::optional<TopRequest> StockUploadJob::readBackRequest(const JobRow &row)
{
    const QString numIid = row.values.value(kNumIid).toString();
    const QString skuId = row.values.value(kSkuId).toString();
    if (!skuId.isEmpty()) {
        // taobao.item.sku.get: sku_id and fields are required; num_iid, when given, must be
        // the SKU's item. With the seller's session it reads a SKU of any of the seller's items.
        TopRequest r(skuReadMethod(), TopRequest::Session::Seller);
        r.add(QStringLiteral("fields"), QStringLiteral("sku_id,num_iid,quantity"))
            .add(kSkuId, skuId)
            .add(kNumIid, numIid);
        return r;
    }
    // taobao.items.list.get with the seller's session reads the item's num.
    TopRequest r(itemReadMethod(), TopRequest::Session::Seller);
    r.add(QStringLiteral("fields"), QStringLiteral("num_iid,num"))
        .add(QStringLiteral("num_iids"), numIid);
    return r;
}

RowJob::ReadBackVerdict StockUploadJob::readBack(const JobRow &row, const TopAnswer &answer)
{
    m_readBackText.clear();
    const QVariant oldValue = row.values.value(kOld);
    const qint64 change = row.values.value(kQuantity).toLongLong();
    const QString skuId = row.values.value(kSkuId).toString();
    std::optional<qint64> now;
    if (!skuId.isEmpty())
        now = ReadSkuQuantity(answer.reading, row.values.value(kNumIid).toString(), skuId);
    else if (TopAnswerReader::isAnswerTo(answer.reading, itemReadMethod()))
        now = shopQuantity(row, answer.reading.list);
    const QString was =
        oldValue.isValid() ? QString::number(oldValue.toLongLong()) : QStringLiteral("未知");
    if (now && oldValue.isValid()) {
        const qint64 old = oldValue.toLongLong();
        if (*now == old + change) {
            m_shopQuantity = now;
            return ReadBackVerdict::Applied;
        }
        if (*now == old)
            return ReadBackVerdict::NotApplied;
    }
    m_readBackText = profile().errorPrefix + QStringLiteral("网络中断,无法确认店铺是否已执行 ") +
                     rowName(row) + QStringLiteral(" 的库存增量 ") + QString::number(change) +
                     QStringLiteral(":上传前库存 ") + was + QStringLiteral(",店铺现有库存 ") +
                     (now ? QString::number(*now) : QStringLiteral("读取不到")) +
                     QStringLiteral(".请核对店铺中的数据后再试.");
    return ReadBackVerdict::Unknown;
}

QString StockUploadJob::unknownOutcomeText(const JobRow &row) const
{
    return m_readBackText.isEmpty() ? RowJob::unknownOutcomeText(row) : m_readBackText;
}

bool StockUploadJob::finish(QString *message)
{
    if (Settings(database()).setText(Setting::LastTargetUpdate, m_startTime))
        return true;
    *message = profile().errorPrefix + QStringLiteral("保存上传时间失败.");
    return false;
}

QString StockUploadJob::captionFor(const JobProgress &progress) const
{
    const QString percent = QString::number(progress.percent) + QStringLiteral("%)");
    if (progress.done == 0)
        return QStringLiteral("店铺:") + progress.rowCaption + QStringLiteral("\r\n") +
               QStringLiteral("正在上传最新库存...(") + percent;
    return QStringLiteral("正在上传最新库存数量到目标店铺...(") + percent;
}

} // namespace sp
