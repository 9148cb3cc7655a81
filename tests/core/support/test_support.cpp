// The helpers of tests/support that other tests lean on.
#include "testhelpers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using sp::test::requireChild;
using sp::test::waitForReply;

class TestSupport final : public QObject
{
    Q_OBJECT

private slots:
    void requireChildFindsByNameAndType()
    {
        QObject root;
        root.setObjectName(QStringLiteral("root"));
        auto *timer = new QTimer(&root);
        timer->setObjectName(QStringLiteral("_Timer"));
        QCOMPARE(requireChild<QTimer>(&root, "_Timer"), timer);
    }

    void requireChildFailsWithTheName()
    {
        QObject root;
        (new QObject(&root))->setObjectName(QStringLiteral("_Timer")); // right name, wrong type
        QEXPECT_FAIL("", "a missing child fails the test, naming it", Continue);
        QTimer *missing = requireChild<QTimer>(&root, "_Timer");
        QVERIFY(!missing);
    }

    void waitForReplyIsBounded()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        bool answer = true;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &answer] {
                socket->readAll();
                if (answer) {
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                }
            });
        });
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(url));
        QVERIFY(waitForReply(reply));
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        reply->deleteLater();

        // A server that never answers: the wait ends at its bound and the reply is aborted.
        answer = false;
        reply = nam.get(QNetworkRequest(url));
        QVERIFY(!waitForReply(reply, 50));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        reply->deleteLater();
    }
};

QTEST_GUILESS_MAIN(TestSupport)
#include "test_support.moc"
