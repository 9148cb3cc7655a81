// The helpers of tests/support that other tests lean on.
#include "core/accounts/accountstore.h"
#include "core/codec/gbk.h"
#include "core/codec/urlencode.h"
#include "core/db/database.h"
#include "secretaudit.h"
#include "testhelpers.h"
#include "topsimprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using sp::test::requireChild;
using sp::test::SecretAudit;
using sp::test::waitForReply;

// Test slots run in declaration order; each slot builds its own temporary folders, database or
// server, so no slot depends on another's leftovers.
class TestSupport final : public QObject
{
    Q_OBJECT

private slots:
    // A secret written in any of the shapes it takes on its way to a file is found, once,
    // with the file and the secret's label; the file beside it is clean.
    void secretAuditFindsEveryShape_data()
    {
        // The secret mixes non-ASCII characters with a space, quote, ampersand, angle brackets and
        // slash, so each encoding below changes it differently.
        const QString secret = QStringLiteral("密码 p'a\"s&<x>/1");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("form");
        QTest::newRow("clear") << secret.toUtf8() << QStringLiteral("in the clear");
        QTest::newRow("GBK") << sp::Gbk::encode(secret) << QStringLiteral("GBK");
        // The raw bytes of the QString's UTF-16 code units are in host byte order, two bytes per
        // unit.
        QTest::newRow("UTF-16") << QByteArray(reinterpret_cast<const char *>(secret.utf16()),
                                              secret.size() * 2)
                                << QStringLiteral("UTF-16");
        QTest::newRow("URL UTF-8")
            << QUrl::toPercentEncoding(secret) << QStringLiteral("URL-encoded UTF-8");
        // Percent escapes in lower case, with '+' for the space, must still be recognised as the
        // same URL-encoded UTF-8 form.
        QTest::newRow("URL UTF-8, lower case, plus")
            << QUrl::toPercentEncoding(secret).toLower().replace("%20", "+")
            << QStringLiteral("URL-encoded UTF-8");
        QTest::newRow("URL GBK") << sp::UrlEncode(sp::Gbk::encode(secret)).toLatin1()
                                 << QStringLiteral("URL-encoded GBK (the program's encoder)");
        QTest::newRow("JSON") << QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact)
                              << QStringLiteral("escaped for JSON");
        QTest::newRow("JSON, ASCII only") << QByteArray("[\"\\u5bc6\\u7801 p'a\\\"s&<x>/1\"]")
                                          << QStringLiteral("escaped for JSON");
        QTest::newRow("HTML") << secret.toHtmlEscaped().toUtf8()
                              << QStringLiteral("escaped for HTML");
    }

    void secretAuditFindsEveryShape()
    {
        QFETCH(QByteArray, written);
        QFETCH(QString, form);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("data/TBData"))));
        const QString log = dir.filePath(QStringLiteral("data/TBData/Error.log"));
        QFile f(log);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The secret sits between other bytes on the line, so the audit has to match it inside a
        // file rather than as the whole content.
        f.write("12:00 before|" + written + "|after\n");
        f.close();
        QFile clean(dir.filePath(QStringLiteral("data/clean.log")));
        QVERIFY(clean.open(QIODevice::WriteOnly));
        // The clean file holds fragments of the secret but never all of it, so a partial match
        // must not count as a finding.
        clean.write("nothing to see: 密码 p'a and s&<x>\n");
        clean.close();

        SecretAudit audit;
        // The secret is given again here, because the data function's local value is not visible
        // in this slot.
        audit.addSecret(QStringLiteral("the test secret"), QStringLiteral("密码 p'a\"s&<x>/1"));
        audit.addFolder(dir.filePath(QStringLiteral("data")));
        const QList<SecretAudit::Finding> found = audit.scan();
        QCOMPARE(found.size(), 1);
        // The finding's location is compared in native separators, so the check holds on Windows
        // as well.
        QCOMPARE(found.first().where, QDir::toNativeSeparators(log));
        QCOMPARE(found.first().label, QStringLiteral("the test secret"));
        QCOMPARE(found.first().form, form);
        // Both files count as scanned places, including the clean one that produced no finding.
        QCOMPARE(audit.scannedPlaces().size(), 2);
        // The report names the secret, never shows it.
        QVERIFY(!SecretAudit::describe(found).contains(QStringLiteral("p'a")));
    }

    // The world's secrets come from its files; a password stored the way the program stores
    // it is not one in the clear.
    void secretAuditReadsTheWorld()
    {
        SecretAudit audit;
        QString error;
        QVERIFY2(audit.addWorld(sp::test::TopsimProcess::demoWorld(), &error), qPrintable(error));
        // The demo world is expected to supply at least eight secrets across its files.
        QVERIFY(audit.secretCount() >= 8);
        // A missing folder makes addWorld return false and fill in the error text.
        QVERIFY(!audit.addWorld(QStringLiteral("/nonexistent"), &error));
        QVERIFY(!error.isEmpty());

        // The lambda reads one JSON array from the demo world and returns an empty array if the
        // file cannot be opened.
        const auto world = [](const char *name) {
            QFile f(sp::test::TopsimProcess::demoWorld() + QLatin1Char('/') +
                    QString::fromLatin1(name));
            return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).array()
                                               : QJsonArray();
        };
        // The second seller is used, along with its last stored session key.
        const QJsonObject seller = world("sellers.json").at(1).toObject();
        const QString nick = seller.value(QStringLiteral("nick")).toString();
        const QString sessionKey = seller.value(QStringLiteral("sessions"))
                                       .toArray()
                                       .last()
                                       .toObject()
                                       .value(QStringLiteral("key"))
                                       .toString();
        const QJsonObject app = world("appkeys.json").at(1).toObject();
        QVERIFY(!sessionKey.isEmpty());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("TBData/TBData.db"));
        QVERIFY(sp::Database::open(path).ok());
        // The password is stored through the program's own account code, so the scan below checks
        // that the stored form never matches any shape of the clear password.
        QVERIFY(
            sp::SaveAccount(sp::Database::connection(),
                            {0, nick, seller.value(QStringLiteral("password")).toString(), {}, {}})
                .ok);
        sp::Database::close();
        audit.addFolder(dir.path());
        // With no findings, describe yields an empty string.
        QCOMPARE(SecretAudit::describe(audit.scan()), QString());

        // addText scans text held in memory under the given label, as if it were a place on disk.
        audit.addText(QStringLiteral("request log"), "a=1&session=" + sessionKey.toUtf8() + "&b=2");
        audit.addText(QStringLiteral("answer"),
                      "<secret>" + app.value(QStringLiteral("secret")).toString().toUtf8() +
                          "</secret>");
        const QList<SecretAudit::Finding> found = audit.scan();
        // Exactly two findings are expected: the session key in the request log and the
        // application secret in the answer.
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).label, QStringLiteral("session key of ") + nick);
        QCOMPARE(found.at(1).label, QStringLiteral("secret of application ") +
                                        app.value(QStringLiteral("app_key")).toString());
    }

    void requireChildFindsByNameAndType()
    {
        QObject root;
        root.setObjectName(QStringLiteral("root"));
        // The timer is a child of root, which owns it and deletes it when root goes out of scope.
        auto *timer = new QTimer(&root);
        timer->setObjectName(QStringLiteral("_Timer"));
        QCOMPARE(requireChild<QTimer>(&root, "_Timer"), timer);
    }

    void requireChildFailsWithTheName()
    {
        QObject root;
        (new QObject(&root))->setObjectName(QStringLiteral("_Timer")); // right name, wrong type
        // requireChild's own failure is marked as expected, and Continue lets the slot go on to
        // check that it returned null.
        QEXPECT_FAIL("", "a missing child fails the test, naming it", Continue);
        QTimer *missing = requireChild<QTimer>(&root, "_Timer");
        QVERIFY(!missing);
    }

    void waitForReplyIsBounded()
    {
        QTcpServer server;
        // Listening on localhost lets the system pick a free port, which serverPort reports below.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The flag is captured by reference, so switching it off later changes how the same server
        // answers.
        bool answer = true;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            // Using the socket as the context object ties the connection's lifetime to that
            // socket.
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &answer] {
                socket->readAll();
                // When the flag is off, the request is read and dropped, so the reply never
                // finishes by itself.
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
        // With a 50 ms bound, waitForReply returns false, and the checks below show the reply was
        // aborted rather than left pending.
        QVERIFY(!waitForReply(reply, 50));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        reply->deleteLater();
    }
};

// The GUI-less main still runs an event loop, which the network replies and timers above need.
QTEST_GUILESS_MAIN(TestSupport)
#include "test_support.moc"
