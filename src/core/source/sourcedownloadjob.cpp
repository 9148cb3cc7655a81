#include "core/source/sourcedownloadjob.h"

#include "core/base/money.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/source/addresslist.h"
#include "core/source/sourcerecord.h"
#include "core/source/sourcestage.h"
#include "core/top/topdebuglog.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>
#include <QTimer>

namespace sp {

namespace {

const QString kMethod = QStringLiteral("taobao.items.list.get");
const QString kRoot = QStringLiteral("items_list_get_response");

void debugLog(const QString &text)
{
    if (TopDebugLog::isActive())
        TopDebugLog::append(text);
}

} // namespace

SourceDownloadJob::SourceDownloadJob(QObject *parent) : BatchJob(TopJobKind::SourceDownload, parent)
{
    // The answer to a last batch still on its way at a cancel completes the run.
    setLateAnswer(LateAnswer::ApplyToSentRow);
    connect(this, &Job::started, this, [this] {
        emit stageChanged(SourceDownloadStage::Downloading,
                          QStringLiteral("正在下载源宝贝库存数据...(0%)"));
    });
    connect(this, &Job::ended, this, [this](const JobEnd &end) {
        if (end.isFailure())
            emit failed(end);
    });
    connect(this, &Job::lateAnswerHandled, this, [this](const QVariant &, bool applied) {
        // An error answer to the last batch: the cancelled run stays cancelled.
        if (m_completeLate && !applied) {
            m_completeLate = false;
            clearStage();
        }
    });
}

QString SourceDownloadJob::noAddressText()
{
    return QStringLiteral("没有配置源下载源,请进入<配置源下载源>进行配置勾选");
}

QString SourceDownloadJob::nothingToDoText() const
{
    // The list could not be read: that is the reason, not an empty list.
    if (!m_readError.isEmpty())
        return QStringLiteral("无法读取源地址列表: ") + m_readError;
    QString text = noAddressText();
    if (!m_badIds.isEmpty())
        text += QStringLiteral("\r\n(") + QString::number(m_badIds.size()) +
                QStringLiteral(" 个源地址的商品数字ID不是数字,未下载)");
    return text;
}

QString SourceDownloadJob::fields()
{
    return QStringLiteral("nick,props_name,approve_status,title,num,price,property_alias,outer_id,"
                          "num_iid,sku.sku_id,sku.properties_name,sku.properties,sku.quantity,"
                          "sku.price,sku.outer_id,is_fenxiao");
}

QString SourceDownloadJob::noMerchantCodesText()
{
    return QStringLiteral("下载的源宝贝都没有商家编码: 源店铺的商家编码对本软件不可见(开放平台只向"
                          "店主授权的应用提供商家编码)。按主商家编码或SKU商家编码的关联值无法配对,"
                          "仍可使用的关联值: 宝贝属性中的货号(货号+颜色+SKU(尺码)、货号+颜色、"
                          "货号+SKU(尺码)),以及在源地址列表中填写的自定义编码。");
}

QSqlDatabase SourceDownloadJob::database() const
{
    return m_db.isValid() ? m_db : Database::connection();
}

QStringList SourceDownloadJob::keys()
{
    const QSqlDatabase db = database();
    m_badIds.clear();
    m_unanswered.clear();
    m_readError.clear();
    m_addresses = 0;
    m_rowsStaged = m_itemsStaged = 0;
    m_badNum = m_badPrice = m_badNumIid = 0;
    m_itemsWithCodes = 0;
    m_completeLate = false;
    m_startTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    // Read once: a click on the box during the run would otherwise mix both size forms.
    const Settings settings(db);
    settings.ensure(Setting::EasySku);
    m_easySku = settings.flag(Setting::EasySku);

    TickedItemIds read;
    QString error;
    if (!ReadTickedItemIds(db, ListKind::Source, &read, &error, m_groups)) {
        debugLog(error);
        m_readError = error;
        return {};
    }
    m_addresses = read.addresses;
    m_badIds = read.badIds;
    if (!m_badIds.isEmpty())
        debugLog(QStringLiteral("源地址的商品数字ID不是数字,未下载: ") +
                 m_badIds.join(QStringLiteral(", ")));
    return read.ids;
}

bool SourceDownloadJob::plan()
{
    if (!BatchJob::plan())
        return false;
    // Until the complete swap clears it, the source's rows stand for a download that may have
    // seen only part of the shop; an upload checks this first.
    if (!MarkSourceDownloadStarted(database()))
        debugLog(QStringLiteral("未能记录源宝贝下载开始"));
    return true;
}

TopRequest SourceDownloadJob::itemsRequest(const QStringList &batch, TopRequest::Session session)
{
    TopRequest r(kMethod, session);
    r.add(QStringLiteral("fields"), fields())
        .add(QStringLiteral("num_iids"), batch.join(QLatin1Char(',')));
    return r;
}

TopRequest SourceDownloadJob::request(const QStringList &batch)
{
    // The supplier's items are public: no session key.
    return itemsRequest(batch, TopRequest::Session::None);
}

QString SourceDownloadJob::storeFailure(const QString &error, const QString &statement) const
{
    // The statement goes to the debug log only: it may be long, and the user needs the cause.
    debugLog(error + QStringLiteral("\r\n") + statement);
    return profile().errorPrefix + error;
}

BatchJob::Stored SourceDownloadJob::store(const QStringList &batch, const TopAnswer &answer,
                                          QString *message)
{
    TopItemList list;
    if (!TopAnswerReader::readItemList(answer.reading, list, message))
        return Stored::Unreadable;
    // Another method's answer must not pass for a batch of items that all vanished.
    if (answer.reading.root != kRoot) {
        *message = QStringLiteral("应答不是宝贝列表");
        return Stored::Unreadable;
    }
    const ItemRows rows = ReadItemRows(list, m_easySku);
    StageFailure failure;
    if (!SourceStage(database()).append(rows.rows, &failure)) {
        *message = storeFailure(failure.error, failure.statement);
        return Stored::Failed;
    }
    // An item the answer leaves out is off sale or deleted: it must not simply vanish, or its
    // target items keep selling what the supplier no longer has.
    QSet<QString> answered;
    for (const ItemRow &r : rows.rows)
        answered.insert(r.numIid);
    for (const SkippedItem &s : rows.skipped)
        answered.insert(Trim(s.numIid));
    for (const QString &id : batch)
        if (!answered.contains(Trim(id)))
            m_unanswered.append(Trim(id));
    m_rowsStaged += int(rows.rows.size());
    m_itemsStaged += int(list.items.size() - rows.skipped.size());
    // The platform leaves a code it does not show out of the answer; an item whose code is
    // merely empty still carries the element.
    for (const TopItem &item : list.items) {
        bool coded = item.fields.contains(QStringLiteral("outer_id"));
        for (const TopFields &sku : item.skus)
            coded = coded || sku.contains(QStringLiteral("outer_id"));
        m_itemsWithCodes += coded ? 1 : 0;
    }
    for (const SkippedItem &s : rows.skipped) {
        switch (s.reason) {
        case ItemSkip::BadNumIid:
            ++m_badNumIid;
            break;
        case ItemSkip::BadNum:
            ++m_badNum;
            break;
        case ItemSkip::BadPrice:
            ++m_badPrice;
            break;
        }
        debugLog(QStringLiteral("宝贝未保存(") + ItemSkipText(s.reason) + QStringLiteral("): ") +
                 s.numIid);
    }
    return Stored::Yes;
}

bool SourceDownloadJob::finish(QString *message)
{
    return replaceSource(message);
}

bool SourceDownloadJob::replaceSource(QString *message, bool afterCancel)
{
    emit stageChanged(SourceDownloadStage::Saving,
                      QStringLiteral("下载完毕,正在刷新并保存数据...(") +
                          QString::number(m_itemsStaged) + QStringLiteral(" 个宝贝, ") +
                          QString::number(m_rowsStaged) + QStringLiteral(" 条记录)"));
    SourceStage::Swap swap;
    StageFailure failure;
    if (!SourceStage(database()).swapIn(m_startTime, m_unanswered, &swap, &failure)) {
        *message = storeFailure(failure.error, failure.statement);
        return false;
    }
    SourceDownloadSummary s;
    s.startTime = m_startTime;
    s.rows = swap.rows;
    s.items = swap.items;
    s.codesCopied = swap.codes;
    s.skippedAddresses = int(m_badIds.size());
    s.badNum = m_badNum;
    s.badPrice = m_badPrice;
    s.badNumIid = m_badNumIid;
    s.skippedItems = m_badNum + m_badPrice + m_badNumIid;
    s.delistedItems = swap.delisted;
    s.unavailableItems = swap.unavailable;
    s.afterCancel = afterCancel;
    s.noMerchantCodes = s.items > 0 && m_itemsWithCodes == 0;
    m_summary = s;
    m_summary.message = completionMessage();
    emit sourceReplaced(m_summary);
    // The swap left its pages in the write-ahead log; they are folded into the file once the
    // new rows are shown, not while the user waits for them.
    QTimer::singleShot(0, this, [db = database()] {
        QSqlQuery(db).exec(QStringLiteral("pragma wal_checkpoint(PASSIVE)"));
    });
    return true;
}

void SourceDownloadJob::clearStage()
{
    StageFailure failure;
    if (!SourceStage(database()).clear(&failure))
        debugLog(failure.error + QStringLiteral("\r\n") + failure.statement);
}

void SourceDownloadJob::discard()
{
    // Cancelled while the last batch is on its way: its answer still completes the run.
    if (state() == JobState::Finishing && batchesLeft() == 1) {
        m_completeLate = true;
        return;
    }
    m_completeLate = false;
    clearStage();
}

bool SourceDownloadJob::applyLateAnswer(const TopAnswer &answer)
{
    if (!m_completeLate)
        return false;
    m_completeLate = false;
    if (!BatchJob::applyLateAnswer(answer) || batchesLeft() != 0) {
        clearStage();
        return false;
    }
    QString message;
    if (!replaceSource(&message, true)) {
        clearStage();
        return false;
    }
    return true;
}

void SourceDownloadJob::lateFailure(const TopFailure &failure)
{
    Q_UNUSED(failure)
    m_completeLate = false;
    clearStage();
}

QString SourceDownloadJob::captionFor(const JobProgress &progress) const
{
    return QStringLiteral("正在下载源宝贝库存数据...(") + QString::number(progress.percent) +
           QStringLiteral("%)");
}

QString SourceDownloadJob::completionMessage() const
{
    // The sync plan goes on to its next step without a word.
    if (planRunning())
        return {};
    QString text = QStringLiteral("完成\"") + commandName() + QStringLiteral("\",请确认.");
    if (!m_badIds.isEmpty())
        text += QStringLiteral("\r\n跳过 ") + QString::number(m_badIds.size()) +
                QStringLiteral(" 个源地址: 商品数字ID不是数字.");
    if (m_summary.delistedItems > 0)
        text +=
            QStringLiteral("\r\n") + QString::number(m_summary.delistedItems) +
            QStringLiteral(" 个宝贝已下架或已删除: 数量按 0 保留,目标店铺对应的宝贝将上传为 0.");
    if (m_summary.unavailableItems > 0)
        text += QStringLiteral("\r\n") + QString::number(m_summary.unavailableItems) +
                QStringLiteral(" 个宝贝无法获取(已下架、已删除或ID有误),没有它们的数据.");
    if (m_itemsStaged > 0 && m_itemsWithCodes == 0)
        text += QStringLiteral("\r\n") + noMerchantCodesText();
    const int skipped = m_badNum + m_badPrice + m_badNumIid;
    if (skipped > 0) {
        QStringList why;
        if (m_badNum > 0)
            why.append(QString::number(m_badNum) + QStringLiteral(" 个") +
                       ItemSkipText(ItemSkip::BadNum));
        if (m_badPrice > 0)
            why.append(QString::number(m_badPrice) + QStringLiteral(" 个") +
                       ItemSkipText(ItemSkip::BadPrice));
        if (m_badNumIid > 0)
            why.append(QString::number(m_badNumIid) + QStringLiteral(" 个") +
                       ItemSkipText(ItemSkip::BadNumIid));
        text += QStringLiteral("\r\n跳过 ") + QString::number(skipped) +
                QStringLiteral(" 个宝贝(") + why.join(QStringLiteral(", ")) +
                QStringLiteral("),它们的目标宝贝不会上传.");
    }
    return text;
}

} // namespace sp
