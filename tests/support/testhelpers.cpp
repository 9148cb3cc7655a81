#include "testhelpers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

namespace sp::test {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (condition() || elapsed.hasExpired(timeoutMs))
            loop.quit();
    });
    look.start(1);
    if (!condition())
        loop.exec();
    return condition();
}

bool waitForReply(QNetworkReply *reply, int timeoutMs)
{
    if (!reply)
        return false;
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(timeoutMs);
        loop.exec();
    }
    if (reply->isFinished())
        return true;
    reply->abort();
    return false;
}

} // namespace sp::test
