#include "core/sync/uploadjob.h"

#include "core/base/money.h"
#include "core/db/database.h"
#include "core/db/transaction.h"
#include "core/top/topanswerreader.h"

#include <QSet>

#include <utility>

namespace sp {

namespace {

const QString kSettleIndex = QStringLiteral("settle");

QString writeName(const UnsettledWrite &w)
{
    QString name = QStringLiteral("宝贝:") + w.row.entry.numIid.trimmed();
    if (!w.row.entry.skuId.trimmed().isEmpty())
        name += QStringLiteral(" SKU:") + w.row.entry.skuId.trimmed();
    else if (!w.row.entry.skuProperties.trimmed().isEmpty())
        name += QStringLiteral(" SKU:") + w.row.entry.skuProperties.trimmed();
    return name;
}

bool incremental(const UnsettledWrite &w)
{
    return w.mode == u"incremental";
}

// What the shop holds when the write was applied.
ReadBackRow expected(const UnsettledWrite &w)
{
    ReadBackRow r;
    r.key = w.row.entry.key;
    r.numIid = w.row.entry.numIid.trimmed();
    r.skuId = w.row.entry.skuId.trimmed();
    r.skuProperties = w.row.entry.skuProperties.trimmed();
    r.historyRow = w.row.id;
    r.field =
        w.row.entry.field.trimmed() == u"price" ? ReadBackField::Price : ReadBackField::Quantity;
    r.sent = w.row.entry.sent.trimmed();
    if (r.field == ReadBackField::Quantity && incremental(w)) {
        const std::optional<qint64> before = ParseSignedCount(w.row.entry.before);
        const std::optional<qint64> change = ParseSignedCount(r.sent);
        r.sent = before && change ? QString::number(*before + *change) : QString();
    }
    return r;
}

QString sameSku(const QString &numIid, const QString &skuId)
{
    return numIid.trimmed() + QLatin1Char('\n') + skuId.trimmed();
}

} // namespace

std::optional<qint64> ParseSignedCount(const QString &text)
{
    QStringView t = BlanksTrimmed(text);
    const bool negative = t.startsWith(u'-');
    const std::optional<qint64> n = ParseDigits(negative ? t.mid(1) : t);
    if (!n)
        return std::nullopt;
    return negative ? -*n : *n;
}

UploadJob::UploadJob(TopJobKind kind, RunJob runJob, QObject *parent)
    : RowJob(kind, parent), m_runJob(runJob)
{
    connect(this, &RowJob::rowUnknown, this, [this](const QString &) { m_unknown = true; });
    connect(this, &RowJob::rowDone, this, [this](const QString &) { m_written = true; });
    connect(this, &Job::ended, this, &UploadJob::recordEnd);
}

QSqlDatabase UploadJob::database() const
{
    return m_db.isValid() ? m_db : Database::connection();
}

QString UploadJob::account() const
{
    const QString named = context().accountName.trimmed();
    return named.isEmpty() ? firstAccount() : named;
}

QList<JobRow> UploadJob::rows()
{
    QList<JobRow> write = writeRows();
    m_writeCount = int(write.size());
    m_unsettled.clear();
    m_settleNames.clear();
    m_passOver.clear();
    if (write.isEmpty())
        return write;
    // Earlier writes of the account not known to have arrived are read first, one request
    // each, in the order they were sent.
    QList<JobRow> out;
    const QList<UnsettledWrite> earlier =
        RunHistory(database()).unsettledWrites(account(), m_runJob);
    for (const UnsettledWrite &w : earlier) {
        JobRow row;
        row.key = QStringLiteral("settle:") + QString::number(w.row.id);
        row.caption = writeName(w);
        row.values.insert(kSettleIndex, int(m_unsettled.size()));
        row.settle = true;
        m_unsettled.append(w);
        m_settleNames.append(writeName(w));
        out.append(row);
    }
    return out + write;
}

ComparisonQuery UploadJob::guardPairing(const QStringList &accounts) const
{
    return m_pairing ? *m_pairing : DefaultPairing(database(), accounts);
}

GuardVerdict UploadJob::checkGuards()
{
    if (state() != JobState::Idle)
        return m_verdict;
    writeRows();
    return EvaluateGuards(m_guardPlan, database());
}

bool UploadJob::passGuards(RunStart start)
{
    m_settledApplied = 0;
    m_settledNotApplied = 0;
    m_unknown = false;
    m_written = false;
    m_held.clear();
    const GuardUse use = std::exchange(m_guardUse, GuardUse::Check);
    start.planned = m_writeCount;
    // The last word before anything goes out: a hold sends nothing at all.
    if (m_hold) {
        m_held = m_hold();
        if (!m_held.isEmpty()) {
            holdRun(database(), start, m_held, planRunning());
            return false;
        }
    }
    m_overridden = false;
    const QSqlDatabase db = database();
    m_verdict = EvaluateGuards(m_guardPlan, db);
    if (m_verdict.held()) {
        if (use == GuardUse::Check) {
            m_held = GuardHeldText(m_verdict);
            RecordGuardOutcome(db, m_verdict, false);
            holdRun(db, start, m_held, planRunning());
            return false;
        }
        m_overridden = true;
        start.origin.overrideGuards = true;
    }
    RecordGuardOutcome(db, m_verdict, true);
    beginRun(db, start, planRunning());
    return true;
}

bool UploadJob::beforeWrite(const JobRow &row, QString *message)
{
    if (!RowJob::beforeWrite(row, message))
        return false;
    return recordUnsettled(database(), historyRow(row, false), message);
}

TopRequest UploadJob::settleRequest(const JobRow &row)
{
    const UnsettledWrite &w = m_unsettled.at(row.values.value(kSettleIndex).toInt());
    TopRequest r(ReadBackMethod(), TopRequest::Session::Seller);
    r.add(QStringLiteral("fields"), ReadBackFields())
        .add(QStringLiteral("num_iids"), w.row.entry.numIid.trimmed());
    return r;
}

QString UploadJob::settleFailedText(const JobRow &row) const
{
    Q_UNUSED(row)
    return profile().errorPrefix +
           QStringLiteral(
               "上次上传的以下行是否已被店铺执行尚不清楚, 读取店铺失败, 本次未上传任何行: ") +
           m_settleNames.join(QStringLiteral(", ")) +
           QStringLiteral(". 请稍后再试, 或核对店铺中的数据.");
}

bool UploadJob::settle(const JobRow &row, const TopAnswer &answer, QString *message)
{
    const UnsettledWrite &w = m_unsettled.at(row.values.value(kSettleIndex).toInt());
    const ReadBackRow want = expected(w);
    QList<ReadBackResult> results;
    QString reason;
    if (!CompareReadBack(answer.reading, {want}, &results, &reason) || results.size() != 1) {
        *message = settleFailedText(row) + QStringLiteral("\r\n") + reason;
        return false;
    }
    const ReadBackResult &shop = results.first();
    RunRowEntry entry = w.row.entry;
    // Applied: the shop holds what the write meant. An increment the shop does not show
    // plainly (it holds neither the old nor the new total) is never sent again either: the
    // shop's value becomes the list's and the history says it could not be told.
    const bool applied = !want.sent.isEmpty() && shop.check == RowCheck::Same;
    const bool notApplied =
        !applied && (!incremental(w) || (shop.shop.trimmed() == entry.before.trimmed() &&
                                         ParseSignedCount(shop.shop).has_value()));
    entry.accepted = applied;
    entry.error = applied ? QString()
                  : notApplied
                      ? QStringLiteral("核对: 店铺未执行, 店铺现为 ") + shop.shop
                      : QStringLiteral("核对: 无法判断是否已执行, 未再上传, 店铺现为 ") + shop.shop;
    const QSqlDatabase db = database();
    Transaction transaction(db);
    StageFailure failure;
    const RunHistory history(db);
    bool ok = transaction.begin(&failure) && history.settleRow(w.row.id, entry, &failure.error) &&
              history.setReadBack(w.row.id, shop.shop, shop.check);
    if (ok && !notApplied)
        ok = storeSettled(w, shop);
    if (!ok || !transaction.commit(&failure)) {
        *message = profile().errorPrefix + QStringLiteral("保存核对结果失败: ") + writeName(w) +
                   QStringLiteral(" ") + failure.error;
        return false;
    }
    if (notApplied) {
        ++m_settledNotApplied;
        return true;
    }
    ++m_settledApplied;
    m_passOver.insert(w.row.entry.key);
    m_passOver.insert(sameSku(w.row.entry.numIid, w.row.entry.skuId));
    return true;
}

bool UploadJob::passedOver(const JobRow &row) const
{
    return m_passOver.contains(row.key) ||
           m_passOver.contains(sameSku(row.values.value(QStringLiteral("num_iid")).toString(),
                                       row.values.value(QStringLiteral("sku_id")).toString()));
}

void UploadJob::recordEnd(const JobEnd &end)
{
    const QSqlDatabase db = database();
    // The row the run stopped at keeps the answer it got. A refusal settles it; a lost
    // answer, a stop or a failing local save leaves it unknown for the next run to read.
    const JobRow *row = end.key.isEmpty() ? nullptr : findRow(end.key);
    const bool refused = end.kind == JobEndKind::ErrorAnswer ||
                         end.kind == JobEndKind::SessionInvalid ||
                         end.kind == JobEndKind::CallLimited;
    if (row && !row->settle && refused && !rowRecorded(row->key))
        recordRow(db, historyRow(*row, false, end.message));
    if (end.kind == JobEndKind::StoreFailed && row && !row->settle)
        m_unknown = true;
    endRun(db, end, m_writeCount + notSent());
}

} // namespace sp
