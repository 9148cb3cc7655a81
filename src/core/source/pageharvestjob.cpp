#include "core/source/pageharvestjob.h"

#include "core/base/timing.h"
#include "core/top/topjobprofile.h"
#include "core/top/toptransport.h"

#include <QUrl>

namespace sp {

PageHarvestJob::PageHarvestJob(const HarvestAddresses &addresses, QObject *parent)
    : QObject(parent), m_addresses(addresses),
      m_transport(new TopTransport(topJobProfile(TopJobKind::PageHarvest).transport, this))
{
    m_pace.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the pause between pages is a floor.
    m_pace.setTimerType(Qt::PreciseTimer);
    connect(&m_pace, &QTimer::timeout, this, &PageHarvestJob::onPace);
    connect(m_transport, &TopTransport::done, this, &PageHarvestJob::onDone);
    connect(m_transport, &TopTransport::failed, this,
            [this](quint64 token, TopTransport::Failure, const QString &) { onFailed(token); });
}

PageHarvestJob::~PageHarvestJob() = default;

void PageHarvestJob::start(ShopType type, const QString &shopAddress, const QString &keyword)
{
    cancel();
    m_run.emplace(type, m_addresses);
    m_shopAddress = shopAddress;
    m_keyword = keyword;
    m_running = true;
    sendPage(1);
}

void PageHarvestJob::cancel()
{
    m_pace.stop();
    m_running = false;
    m_token = 0;
    // Dropped without any event: its answer can never reach this run or a later one.
    m_transport->abandon();
}

QStringList PageHarvestJob::lines() const
{
    return m_run ? m_run->lines() : QStringList();
}

void PageHarvestJob::sendPage(int page)
{
    const HarvestRequest r = HarvestRequestFor(m_run->type(), m_shopAddress, m_keyword, page);
    emit requestSent(r.url, r.body);
    // A slot may have ended the run.
    if (!m_running)
        return;
    m_token = m_transport->start(QUrl(r.url), r.body, QString::fromLatin1(r.referer));
}

void PageHarvestJob::onDone(quint64 token, const QByteArray &body)
{
    if (!m_running || token != m_token)
        return;
    m_token = 0;
    emit pageArrived(body);
    if (!m_running)
        return;
    const HarvestStep step = m_run->read(body, m_transport->contentType());
    if (step.kind == HarvestStep::Network) {
        finish(step);
        return;
    }
    const QStringList &all = m_run->lines();
    const QStringList added = all.mid(all.size() - step.newLines);
    if (!added.isEmpty() || !step.caption.isEmpty())
        emit pageRead(added, step.caption);
    if (!m_running)
        return;
    if (step.kind == HarvestStep::NextPage) {
        m_nextPage = step.nextPage;
        m_pace.start(Timing::ms(kPacingMs));
        return;
    }
    finish(step);
}

void PageHarvestJob::onFailed(quint64 token)
{
    if (!m_running || token != m_token)
        return;
    m_token = 0;
    // No pooled connection of the failed request is used again.
    m_transport->replace();
    finish({HarvestStep::Network, HarvestNetworkMessage(), {}, 0, 0});
}

void PageHarvestJob::onPace()
{
    if (m_running)
        sendPage(m_nextPage);
}

void PageHarvestJob::finish(const HarvestStep &step)
{
    m_pace.stop();
    m_running = false;
    emit ended(step);
}

} // namespace sp
