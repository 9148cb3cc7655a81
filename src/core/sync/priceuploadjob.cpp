#include "core/sync/priceuploadjob.h"

#include "core/base/money.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/db/sqlhelpers.h"
#include "core/target/comparison.h"
#include "core/top/topanswerreader.h"

#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace sp {

namespace {

const QString kSkuMethod = QStringLiteral("taobao.item.sku.price.update");
const QString kItemMethod = QStringLiteral("taobao.item.price.update");
const QString kAccount = QStringLiteral("account");
const QString kNumIid = QStringLiteral("num_iid");
const QString kSkuId = QStringLiteral("sku_id");
const QString kProperties = QStringLiteral("properties");
const QString kOldPrice = QStringLiteral("old_price");
const QString kPrice = QStringLiteral("price");
const QString kPermission = QStringLiteral("Insufficient session permissions");

// How a row is named in the job's messages.
QString rowName(const PriceRow &row)
{
    QString name = QStringLiteral("宝贝 ") + Trim(row.numIid);
    if (!Trim(row.skuId).isEmpty())
        name += QStringLiteral(" (SKU ") + Trim(row.skuId) + QLatin1Char(')');
    return name;
}

} // namespace

PriceRow PriceRow::fromListRow(const ListRow &row)
{
    PriceRow r;
    r.account = row.caption;
    r.key = row.cell(ComparisonList::kKey);
    r.numIid = row.cell(ComparisonList::kNumIid);
    r.skuId = row.cell(ComparisonList::kSkuId);
    r.skuProperties = row.cell(ComparisonList::kSkuProperties);
    r.oldPrice = row.cell(ComparisonList::kPrice);
    r.price = row.cell(ComparisonList::kSourcePrice);
    return r;
}

PriceUploadJob::PriceUploadJob(QObject *parent)
    : UploadJob(TopJobKind::PriceUpload, RunJob::Price, parent)
{
    // A price sent twice does no harm, but an answer that cannot be read says nothing about
    // which rows the shop has: the user checks before anything more is sent.
    setUnknownWrite(UnknownWrite::Stop);
}

QString PriceUploadJob::noSelectionText()
{
    return QStringLiteral("目标店铺没有勾选要更新价格的宝贝.");
}

QString PriceUploadJob::questionText()
{
    return QStringLiteral("是否要对目标店铺的勾选的宝贝执行商品更新价格?\r\n(提示:淘宝规定,"
                          "SKU价格只能在主价格的上下10%,否则无法更改)");
}

QString PriceUploadJob::completedCaption()
{
    return QStringLiteral("完成执行商品更新价格.");
}

QString PriceUploadJob::permissionPrefix()
{
    return QStringLiteral("商品更新价格失败,更改价格需要淘宝进行短授权，请重新获取短授权.\r\n"
                          "错误原因: ");
}

bool PriceUploadJob::isValidPrice(const QString &text)
{
    const QStringView t = BlanksTrimmed(text);
    // Money reads "1.500" as 1.50; the platform takes two decimals at most as written.
    if (const qsizetype dot = t.indexOf(QLatin1Char('.')); dot >= 0 && t.size() - dot - 1 > 2)
        return false;
    const auto cents = Money::parseCents(text);
    return cents && *cents > 0;
}

PriceUploadJob::ItemCounts PriceUploadJob::countItem(const QSqlDatabase &db, const QString &account,
                                                     const QString &numIid, const QString &oldPrice)
{
    // Prices are compared in cents, never as floating point: 50, 50.0 and "50.00" are one.
    const auto oldCents = Money::parseCents(oldPrice);
    QSqlQuery q(db);
    ItemCounts counts;
    if (!ExecBound(q,
                   QStringLiteral("select count(*), coalesce(sum(case when ? is not null and "
                                  "cast(round(price * 100) as integer) = ? then 1 else 0 end), 0) "
                                  "from TB_Object where num_iid = ? and UserID = ? and num <> 0"),
                   {oldCents ? QVariant::fromValue(*oldCents) : QVariant(),
                    oldCents ? QVariant::fromValue(*oldCents) : QVariant(), Trim(numIid),
                    account}) ||
        !q.next())
        return counts;
    counts.withStock = q.value(0).toInt();
    counts.samePrice = q.value(1).toInt();
    return counts;
}

bool PriceUploadJob::plan()
{
    m_startTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    m_held.clear();
    if (!RowJob::plan()) {
        setGuards(GuardUse::Check);
        return false;
    }
    RunStart start;
    start.account = context().accountName.isEmpty() ? m_firstAccount : context().accountName;
    start.job = RunJob::Price;
    return passGuards(start);
}

RunRowEntry PriceUploadJob::historyRow(const JobRow &row, bool accepted, const QString &error) const
{
    RunRowEntry e;
    e.key = row.key;
    e.numIid = row.values.value(kNumIid).toString();
    e.skuId = row.values.value(kSkuId).toString();
    e.skuProperties = row.values.value(kProperties).toString();
    e.title = readColumn(database(), QStringLiteral("TB_Object"), QStringLiteral("title"), row.key);
    e.field = kPrice;
    e.before = row.values.value(kOldPrice).toString();
    e.sent = row.values.value(kPrice).toString();
    e.accepted = accepted;
    e.error = error;
    return e;
}

bool PriceUploadJob::storeSettled(const UnsettledWrite &write, const ReadBackResult &shop)
{
    const std::optional<qint64> cents = Money::parseCents(shop.shop);
    if (!cents)
        return true; // the item is gone from the shop: nothing to store
    QSqlQuery q(database());
    return ExecBound(q, QStringLiteral("update TB_Object set Price = ? where Uniqid = ?"),
                     {Money::text(*cents), write.row.entry.key});
}

QList<JobRow> PriceUploadJob::writeRows()
{
    m_invalid = 0;
    m_firstInvalid.clear();
    m_duplicates = 0;
    m_firstDuplicate.clear();
    m_firstAccount.clear();
    QList<JobRow> out;
    QSet<QString> skus;
    m_guardPlan = GuardPlan{};
    m_guardPlan.kind = GuardPlan::Kind::Price;
    QStringList accounts;
    for (const PriceRow &r : std::as_const(m_input)) {
        if (!isValidPrice(r.price)) {
            if (m_invalid++ == 0)
                m_firstInvalid =
                    rowName(r) + QStringLiteral(" 的价格 \"") + r.price + QLatin1Char('"');
            continue;
        }
        // One write per SKU and run: a second row of the same SKU would only repeat it.
        const QString sku = Trim(r.skuId).isEmpty() ? Trim(r.skuProperties) : Trim(r.skuId);
        const QString id = r.account + QChar(1) + Trim(r.numIid) + QChar(1) + sku;
        if (skus.contains(id)) {
            if (m_duplicates++ == 0)
                m_firstDuplicate = rowName(r);
            continue;
        }
        skus.insert(id);
        JobRow row;
        row.key = r.key;
        row.caption = rowName(r);
        row.values = {{kAccount, r.account},         {kNumIid, Trim(r.numIid)},
                      {kSkuId, Trim(r.skuId)},       {kProperties, Trim(r.skuProperties)},
                      {kOldPrice, Trim(r.oldPrice)}, {kPrice, BlanksTrimmed(r.price).toString()}};
        if (m_firstAccount.isEmpty())
            m_firstAccount = r.account;
        m_guardPlan.rows.append({r.account, Trim(r.numIid), Trim(r.skuId), QString(),
                                 Trim(r.oldPrice), BlanksTrimmed(r.price).toString()});
        if (!accounts.contains(r.account))
            accounts.append(r.account);
        out.append(row);
    }
    m_guardPlan.pairing = guardPairing(accounts);
    return out;
}

TopRequest PriceUploadJob::request(const JobRow &row)
{
    const QString properties = row.values.value(kProperties).toString();
    const QString numIid = row.values.value(kNumIid).toString();
    const QString price = row.values.value(kPrice).toString();
    if (properties.isEmpty()) {
        TopRequest r(kItemMethod, TopRequest::Session::Seller);
        r.add(kNumIid, numIid).add(kPrice, price);
        return r;
    }
    TopRequest r(kSkuMethod, TopRequest::Session::Seller);
    r.add(kNumIid, numIid).add(kProperties, properties).add(kPrice, price);
    // The item's price must stay inside the range of its SKUs' prices. With two or more SKUs
    // in stock it keeps the old price when another stocked SKU still has it, else it follows.
    const QString oldPrice = row.values.value(kOldPrice).toString();
    const ItemCounts counts =
        countItem(database(), row.values.value(kAccount).toString(), numIid, oldPrice);
    if (counts.withStock >= 2)
        r.add(QStringLiteral("item_price"), counts.samePrice > 1 ? oldPrice : price);
    return r;
}

bool PriceUploadJob::confirms(const JobRow &row, const TopRequest &sent,
                              const TopAnswer &answer) const
{
    if (!RowJob::confirms(row, sent, answer))
        return false;
    // The documented SKU answer names the item only; one that names a SKU must name this one.
    static const QString skuIdLine = QStringLiteral("<sku_id>=");
    const QString skuId = row.values.value(kSkuId).toString().trimmed();
    const QStringList lines = TopAnswerReader::flatten(answer.text);
    for (const QString &line : lines)
        if (line.startsWith(skuIdLine) && line.mid(skuIdLine.size()).trimmed() != skuId)
            return false;
    return true;
}

bool PriceUploadJob::wanted(const JobRow &row) const
{
    if (m_ticked && !m_ticked(row.key))
        return false;
    QSqlQuery q(database());
    return ExecBound(q, QStringLiteral("select 1 from TB_Object where Uniqid = ? and num_iid = ?"),
                     {row.key, row.values.value(kNumIid)}) &&
           q.next();
}

bool PriceUploadJob::applyRow(const JobRow &row, QString *message)
{
    QSqlDatabase db = database();
    // The record and its history line are one: a kill leaves both or neither.
    if (!db.transaction()) {
        if (message)
            *message = profile().errorPrefix + QStringLiteral("店铺已修改 ") + row.caption +
                       QStringLiteral(" 的价格,但保存到本地数据库失败: ") + db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    QString error;
    if (ExecBound(q,
                  QStringLiteral("update TB_Object set Price = ? where num_iid = ? and Uniqid = ?"),
                  {row.values.value(kPrice), row.values.value(kNumIid), row.key}, &error)) {
        recordRow(db, historyRow(row, true));
        if (db.commit())
            return true;
        error = db.lastError().text();
    }
    db.rollback();
    if (message)
        *message = profile().errorPrefix + QStringLiteral("店铺已修改 ") + row.caption +
                   QStringLiteral(" 的价格,但保存到本地数据库失败: ") + error;
    return false;
}

bool PriceUploadJob::finish(QString *message)
{
    if (Settings(database()).setText(Setting::LastTargetUpdate, m_startTime))
        return true;
    if (message)
        *message = profile().errorPrefix + QStringLiteral("无法保存更新时间: ") +
                   database().lastError().text();
    return false;
}

QString PriceUploadJob::captionFor(const JobProgress &progress) const
{
    const QString caption = QStringLiteral("正在执行商品更新价格...(") +
                            QString::number(progress.percent) + QStringLiteral("%)");
    if (progress.done == 0)
        return QStringLiteral("店铺:") + m_firstAccount + QStringLiteral("\r\n") + caption;
    return caption;
}

QString PriceUploadJob::skippedText() const
{
    QStringList parts;
    // A start the guards held found rows to send: why it sent none comes first.
    if (!m_held.isEmpty())
        parts << m_held;
    if (m_invalid > 0)
        parts << QStringLiteral("有 %1 个宝贝的价格无效(空、0、负数、非数字或超过两位小数),"
                                "未上传,仍保持勾选,第一个是 %2.")
                     .arg(m_invalid)
                     .arg(m_firstInvalid);
    if (m_duplicates > 0)
        parts << QStringLiteral("有 %1 行与前面的行是同一个SKU,未重复上传,仍保持勾选,第一个是 %2.")
                     .arg(m_duplicates)
                     .arg(m_firstDuplicate);
    return parts.join(QStringLiteral("\r\n"));
}

QString PriceUploadJob::endText(const JobEnd &end) const
{
    QString text = end.message;
    const QString prefix = profile().errorPrefix;
    const bool refused = end.kind == JobEndKind::ErrorAnswer ||
                         end.kind == JobEndKind::SessionInvalid ||
                         end.kind == JobEndKind::CallLimited;
    if (refused && text.startsWith(prefix) && text.contains(kPermission))
        text = permissionPrefix() + text.mid(prefix.size());
    if (end.kind == JobEndKind::Cancelled || end.quiet)
        return text;
    const QString skipped = skippedText();
    if (skipped.isEmpty())
        return text;
    return text.isEmpty() ? skipped : text + QStringLiteral("\r\n") + skipped;
}

} // namespace sp
