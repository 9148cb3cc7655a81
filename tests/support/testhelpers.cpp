#include "testhelpers.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

namespace sp::test {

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
