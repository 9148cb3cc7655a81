#include "core/target/targetjobbase.h"

#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/source/sourcerows.h"
#include "core/top/topdebuglog.h"

#include <QDateTime>

namespace sp {

TargetJobBase::TargetJobBase(TopJobKind kind, QObject *parent) : BatchJob(kind, parent)
{
    qRegisterMetaType<TargetDownloadSummary>();
    // Both target downloads pace their requests 100 ms apart, half the source download's pause.
    setPacingMs(kTargetPacingMs);
}

QString TargetJobBase::foreignSellerText()
{
    return QStringLiteral("下载失败，选择的登录帐号与下载的宝贝所属卖家不一致,"
                          "请选择正确的帐号再下载.");
}

QSqlDatabase TargetJobBase::database() const
{
    return m_db.isValid() ? m_db : Database::connection();
}

void TargetJobBase::debugLog(const QString &text) const
{
    if (TopDebugLog::isActive())
        TopDebugLog::append(text);
}

void TargetJobBase::beginRun()
{
    m_foreign = false;
    m_staged.clear();
    m_startTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    // Read once: a click on the box during the run would otherwise mix both size forms.
    const Settings settings(database());
    settings.ensure(Setting::EasySku);
    m_easySku = settings.flag(Setting::EasySku);
}

QString TargetJobBase::storeFailure(const StageFailure &failure) const
{
    // The statement goes to the debug log only: it may be long, and the user needs the cause.
    debugLog(failure.error + QStringLiteral("\r\n") + failure.statement);
    return profile().errorPrefix + failure.error;
}

BatchJob::Stored TargetJobBase::stageItems(const TopAnswer &answer, const QString &root,
                                           QString *message)
{
    TopItemList list;
    if (!TopAnswerReader::readItemList(answer.reading, list, message))
        return Stored::Unreadable;
    // Another method's answer must not pass for a request that found nothing.
    if (answer.reading.root != root) {
        *message = QStringLiteral("应答不是宝贝列表");
        return Stored::Unreadable;
    }
    const QString account = Trim(context().accountName);
    TopItemList fresh;
    fresh.head = list.head;
    QSet<QString> inAnswer;
    for (const TopItem &item : std::as_const(list.items)) {
        // The gateway answers for the session's seller, whatever the account box says.
        const QString nick = Trim(item.fields.value(QStringLiteral("nick")));
        if (nick.compare(account, Qt::CaseInsensitive) != 0) {
            m_foreign = true;
            debugLog(QStringLiteral("宝贝属于其他卖家: ") + nick + QStringLiteral(", ") +
                     item.fields.value(QStringLiteral("num_iid")));
            *message = foreignSellerText();
            return Stored::Failed;
        }
        // An item found by several codes or named twice is stored once.
        const QString id = Trim(item.fields.value(QStringLiteral("num_iid")));
        if (!id.isEmpty() && (m_staged.contains(id) || inAnswer.contains(id)))
            continue;
        inAnswer.insert(id);
        fresh.items.append(item);
    }
    const ItemRows rows = ReadItemRows(fresh, m_easySku);
    // A half-stored shop would pair some rows and silently miss others.
    if (!rows.skipped.isEmpty()) {
        const SkippedItem &s = rows.skipped.first();
        *message =
            QStringLiteral("宝贝 ") + s.numIid + QStringLiteral(" 的") + ItemSkipText(s.reason);
        return Stored::Unreadable;
    }
    StageFailure failure;
    if (!TargetStage(database()).append(rows.rows, &failure)) {
        *message = storeFailure(failure);
        return Stored::Failed;
    }
    m_staged.unite(inAnswer);
    return Stored::Yes;
}

bool TargetJobBase::finish(QString *message)
{
    emit captionChanged(savingCaption());
    TargetStage::Swap swap;
    StageFailure failure;
    const TargetStage::Options options = swapOptions();
    if (!TargetStage(database()).swapIn(options, &swap, &failure)) {
        *message = storeFailure(failure);
        return false;
    }
    TargetDownloadSummary s;
    s.account = options.account;
    s.startTime = options.startTime;
    s.rows = swap.rows;
    s.items = swap.items;
    s.addressesRefreshed = swap.addressesRefreshed;
    s.codes = swap.codes;
    m_summary = s;
    emit targetReplaced(m_summary);
    return true;
}

void TargetJobBase::discard()
{
    StageFailure failure;
    if (!TargetStage(database()).clear(&failure))
        debugLog(failure.error + QStringLiteral("\r\n") + failure.statement);
}

} // namespace sp
