#include "core/sync/syncplan.h"

#include "core/base/timing.h"
#include "core/db/settings.h"

#include <QDateTime>
#include <QSqlQuery>

namespace sp {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// True when the statement finds a row (a database that cannot answer finds none).
bool hasRow(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next();
}

} // namespace

SyncPlan::SyncPlan(SyncPlanSteps *steps, QObject *parent) : QObject(parent), m_steps(steps)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SyncPlan::onTick);
}

QString SyncPlan::noStepText()
{
    return QStringLiteral("请至\"设置同步计划\",选择同步项.");
}

QString SyncPlan::noSourceText()
{
    return QStringLiteral("没有配置下载源,请进入<配置源下载源>进行配置勾选");
}

QString SyncPlan::loginText()
{
    return QStringLiteral(
        "由于上传目标店铺最新库存数量,需要有店铺的管理权限,请先\"登录\"店铺帐号.");
}

QString SyncPlan::noTargetText()
{
    return QStringLiteral("请先通过\"下载目标店铺宝贝列表\"进行初始化目标店铺宝贝列表.");
}

QString SyncPlan::startRefusal(const QSqlDatabase &db, const SyncSettings &settings,
                               bool uploadAllowed)
{
    if (!settings.downloadSource && !settings.uploadStock)
        return noStepText();
    // The source list's ticked addresses: those are what the download reads.
    if (!hasRow(db, QStringLiteral("select 1 from TB_URL where Tag = 0 and bcheck = 1 and "
                                   "trim(coalesce(num_iid, '')) <> '' limit 1")))
        return noSourceText();
    if (settings.uploadStock) {
        if (!uploadAllowed)
            return loginText();
        if (!hasRow(db, QStringLiteral("select 1 from TB_Object limit 1")))
            return noTargetText();
    }
    return {};
}

bool SyncPlan::start(const SyncSettings &settings, const QString &account,
                     const TopContext &context)
{
    if (isActive())
        return false;
    m_settings = settings;
    m_account = account;
    m_context = context;
    m_runsEnded = 0;
    m_lastFailed = false;
    m_lastHeld = false;
    m_heldReason.clear();
    ++m_run;
    setHint(waitingLine());
    waitNext();
    return true;
}

void SyncPlan::cancel()
{
    if (!isActive())
        return;
    m_timer.stop();
    m_seconds = 0;
    // A step under way is no longer this plan's: its end finds another run.
    ++m_run;
    setAnimating(false);
    setState(State::Off);
}

bool SyncPlan::runNow()
{
    if (m_state != State::Waiting || m_steps->busy())
        return false;
    m_timer.stop();
    m_seconds = 0;
    turn();
    return true;
}

QString SyncPlan::waitingLine() const
{
    return QStringLiteral("同步计划状态:等待中...(间隔:") + QString::number(m_settings.interval) +
           QStringLiteral("分钟)-") + m_account;
}

QString SyncPlan::stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

QString SyncPlan::lastDownload() const
{
    return Settings(m_db).text(Setting::LastSourceDownload);
}

QString SyncPlan::lastUpload() const
{
    return Settings(m_db).text(Setting::LastTargetUpdate);
}

void SyncPlan::onTick()
{
    if (m_state != State::Waiting) {
        m_timer.stop();
        return;
    }
    const int due = m_settings.interval * 60;
    if (m_seconds < due)
        ++m_seconds;
    // A turn that finds another job running waits, ticking on, until it has ended.
    if (m_seconds < due || m_steps->busy())
        return;
    m_timer.stop();
    m_seconds = 0;
    turn();
}

void SyncPlan::turn()
{
    ++m_run;
    setAnimating(true);
    setHint(QStringLiteral("同步计划状态: 执行中...(") + m_account + QStringLiteral(")"));
    if (m_settings.downloadSource || !m_settings.uploadStock) {
        setState(State::Downloading);
        const quint64 run = m_run;
        if (!m_steps->startDownload(run) && current(run, State::Downloading))
            fail();
        return;
    }
    beginRebuild();
}

void SyncPlan::beginRebuild()
{
    setState(State::Rebuilding);
    m_steps->rebuildList(m_run);
}

void SyncPlan::beginUpload()
{
    setState(State::Uploading);
    const quint64 run = m_run;
    const SyncUploadStart started = m_steps->startUpload(run, m_context);
    // One run let through: the next one is checked again.
    m_override = false;
    switch (started) {
    case SyncUploadStart::Started:
    case SyncUploadStart::Held: // its end came through uploadHeld()
        return;
    case SyncUploadStart::NothingTicked:
        if (current(run, State::Uploading))
            endRun(waitingLine() + kLineBreak + QStringLiteral("完成下载:") + lastDownload() +
                       kLineBreak + QStringLiteral("完成上传:") + stamp(),
                   false);
        return;
    case SyncUploadStart::Refused:
        if (current(run, State::Uploading))
            fail();
        return;
    }
}

void SyncPlan::stepProgress(quint64 run, const QString &caption)
{
    if (current(run, State::Downloading))
        setHint(QStringLiteral("同步计划状态: 执行中...(") + m_account + QStringLiteral(")") +
                kLineBreak + caption);
    else if (current(run, State::Uploading) || current(run, State::ReadingBack))
        setHint(QStringLiteral("同步计划状态:执行中...(") + m_account + QStringLiteral(")") +
                kLineBreak + caption);
}

void SyncPlan::downloadEnded(quint64 run, bool completed)
{
    if (!current(run, State::Downloading))
        return;
    if (!completed) {
        fail();
        return;
    }
    const QString done = kLineBreak + QStringLiteral("完成下载:") + lastDownload();
    if (!m_settings.uploadStock) {
        endRun(waitingLine() + done, false);
        return;
    }
    setHint(QStringLiteral("同步计划状态:(") + m_account + QStringLiteral(")") + done + kLineBreak +
            QStringLiteral("正在上传..."));
    beginRebuild();
}

void SyncPlan::listRebuilt(quint64 run, bool ok)
{
    if (!current(run, State::Rebuilding))
        return;
    if (!ok) {
        fail();
        return;
    }
    beginUpload();
}

void SyncPlan::uploadEnded(quint64 run, bool completed)
{
    if (!current(run, State::Uploading))
        return;
    if (!completed) {
        beginReadBack(failHint(), true);
        return;
    }
    QString hint = waitingLine();
    if (m_settings.downloadSource)
        hint += kLineBreak + QStringLiteral("完成下载:") + lastDownload();
    hint += kLineBreak + QStringLiteral("完成上传:") + lastUpload();
    beginReadBack(hint, false);
}

void SyncPlan::beginReadBack(const QString &hint, bool failed)
{
    m_uploadHint = hint;
    m_uploadFailed = failed;
    m_readBackLine.clear();
    setState(State::ReadingBack);
    const quint64 run = m_run;
    if (!m_steps->startReadBack(run, m_context) && current(run, State::ReadingBack))
        endRun(hint, failed);
}

void SyncPlan::readBackEnded(quint64 run, bool completed, const QString &summary)
{
    if (!current(run, State::ReadingBack))
        return;
    m_readBackLine = completed ? summary : QStringLiteral("核对上传结果失败: ") + summary;
    endRun(m_uploadHint + kLineBreak + m_readBackLine, m_uploadFailed);
}

void SyncPlan::uploadHeld(quint64 run, const QString &reason)
{
    if (!current(run, State::Uploading))
        return;
    m_override = false;
    QString hint = waitingLine();
    if (m_settings.downloadSource)
        hint += kLineBreak + QStringLiteral("完成下载:") + lastDownload();
    hint += kLineBreak + QStringLiteral("上传已暂停:") + stamp() + kLineBreak + reason;
    m_heldReason = reason;
    endRun(hint, false, true);
}

QString SyncPlan::failHint() const
{
    return waitingLine() + kLineBreak + QStringLiteral("上次同步失败:") + stamp();
}

void SyncPlan::fail()
{
    endRun(failHint(), true);
}

void SyncPlan::endRun(const QString &hint, bool failed, bool held)
{
    setHint(hint);
    ++m_runsEnded;
    m_lastFailed = failed;
    m_lastHeld = held;
    if (!held)
        m_heldReason.clear();
    waitNext();
    emit runEnded(failed);
}

void SyncPlan::waitNext()
{
    setAnimating(false);
    m_seconds = 0;
    setState(State::Waiting);
    // The one timer runs only while the plan waits.
    m_timer.start(Timing::ms(kTickMs));
}

void SyncPlan::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void SyncPlan::setHint(const QString &hint)
{
    if (m_hint == hint)
        return;
    m_hint = hint;
    emit hintChanged(hint);
}

void SyncPlan::setAnimating(bool on)
{
    if (m_animating == on)
        return;
    m_animating = on;
    emit animatingChanged(on);
}

} // namespace sp
