#include "core/top/topretry.h"

#include "core/base/timing.h"

namespace sp {

TopRetry::TopRetry(Policy policy, QObject *parent) : QObject(parent), m_policy(policy)
{
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &TopRetry::tick);
    m_immediate.setSingleShot(true);
    m_immediate.setInterval(0);
    connect(&m_immediate, &QTimer::timeout, this, &TopRetry::retryNow);
}

QString TopRetry::networkErrorMessage()
{
    return QStringLiteral("网络通讯错误,请稍候重试.");
}

QString TopRetry::countdownText(int secondsLeft)
{
    return QStringLiteral("重试 = ") + QString::number(secondsLeft);
}

void TopRetry::reset()
{
    stop();
    m_failures = 0;
}

void TopRetry::stop()
{
    const bool counting = m_timer.isActive();
    m_timer.stop();
    m_immediate.stop();
    m_secondsLeft = 0;
    // A stopped countdown hides its label, as a finished one does.
    if (counting)
        emit countdown(0);
}

void TopRetry::onFailure()
{
    switch (m_policy) {
    case Policy::Countdown:
        // No request is in flight during a countdown; a stray report must not start another.
        if (isCountingDown())
            return;
        if (m_failures >= kCountdownRetries) {
            emit gaveUp(networkErrorMessage(), false);
            return;
        }
        m_secondsLeft = kCountdownSeconds;
        m_timer.start(Timing::ms(1000));
        emit countdown(m_secondsLeft);
        return;
    case Policy::Immediate:
        ++m_failures;
        if (m_planRunning)
            emit planWaitRestart();
        if (m_failures >= kImmediateFailures) {
            emit gaveUp(networkErrorMessage(), m_planRunning);
            return;
        }
        // Out of the failure handler first, so the new request does not start inside it.
        m_immediate.start();
        return;
    case Policy::None:
        ++m_failures;
        emit gaveUp(networkErrorMessage(), false);
        return;
    }
}

void TopRetry::tick()
{
    --m_secondsLeft;
    if (m_secondsLeft > 0) {
        emit countdown(m_secondsLeft);
        return;
    }
    m_timer.stop();
    ++m_failures;
    emit countdown(0);
    emit retryNow();
}

} // namespace sp
