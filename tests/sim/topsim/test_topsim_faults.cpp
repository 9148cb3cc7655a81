#include "topcall.h"
#include "topsimprocess.h"

#include <QTcpSocket>
#include <QtTest>

using sp::test::TopAnswer;
using sp::test::TopCall;
using sp::test::TopsimProcess;

namespace {

TopCall listCall()
{
    return TopCall(QStringLiteral("taobao.items.list.get"),
                   {{QStringLiteral("fields"), QStringLiteral("num_iid")},
                    {QStringLiteral("num_iids"), QStringLiteral("1001001")}});
}

// Sends one form POST over a socket of its own and returns every byte that came back before
// the server closed it. Unlike QNetworkAccessManager this never sends the request again, so
// what the server did with one send is seen alone.
QByteArray rawPost(quint16 port, const QByteArray &path, const QByteArray &body, bool *closed)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "not connected";
    socket.write("POST " + path +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    QDeadlineTimer deadline(10000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        answer += socket.readAll();
    }
    answer += socket.readAll();
    *closed = socket.state() != QAbstractSocket::ConnectedState;
    return answer;
}

int head(const QString &url, qint64 *length)
{
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.head(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    *length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

} // namespace

class TopsimFaultsTest final : public QObject
{
    Q_OBJECT

private:
    TopsimProcess m_sim;

private slots:
    void initTestCase() { QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString())); }
    void init() { QVERIFY(m_sim.reset()); }

    void errorOnTheNthCall()
    {
        QVERIFY(m_sim.injectError(QStringLiteral("taobao.items.list.get"), 7,
                                  QStringLiteral("App Call Limited"), 2,
                                  QStringLiteral("accesscontrol.limited-by-app-access-count"),
                                  QStringLiteral("This ban will last for 1 more seconds")));
        QCOMPARE(sp::test::send(m_sim, listCall()).errorCode(), 0);
        const TopAnswer second = sp::test::send(m_sim, listCall());
        QCOMPARE(second.errorCode(), 7);
        QCOMPARE(second.element(QStringLiteral("msg")), QStringLiteral("App Call Limited"));
        QCOMPARE(second.element(QStringLiteral("sub_code")),
                 QStringLiteral("accesscontrol.limited-by-app-access-count"));
        QCOMPARE(sp::test::send(m_sim, listCall()).errorCode(), 0);
        // Other methods are not counted.
        QVERIFY(m_sim.injectError(QStringLiteral("taobao.item.quantity.update"), 15,
                                  QStringLiteral("x")));
        QCOMPARE(sp::test::send(m_sim, listCall()).errorCode(), 0);

        const QJsonArray calls = m_sim.gatewayCalls();
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls.at(1).toObject().value(QStringLiteral("fault")).toString(),
                 QStringLiteral("error"));
        QCOMPARE(calls.at(1).toObject().value(QStringLiteral("error_code")).toInt(), 7);
    }

    void transportFaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("drop") << QStringLiteral("drop") << 10000;
        QTest::newRow("truncate") << QStringLiteral("truncate") << 10000;
        QTest::newRow("delay past the time-out") << QStringLiteral("delay") << 200;
    }

    void transportFaults()
    {
        QFETCH(QString, kind);
        QFETCH(int, timeoutMs);
        // Qt sends a request again, up to twice, when its connection closes before any byte of
        // the answer; three drops in a row reach the caller.
        QVERIFY(m_sim.injectFault(QStringLiteral("taobao.items.list.get"), kind, 1,
                                  {{QStringLiteral("delay_ms"), 700},
                                   {QStringLiteral("times"), kind == u"drop" ? 3 : 1}}));
        const TopAnswer failed = sp::test::send(m_sim, listCall(), timeoutMs);
        QVERIFY2(failed.error != QNetworkReply::NoError, qPrintable(failed.text()));
        if (kind == u"drop")
            QVERIFY(failed.body.isEmpty());
        // The next call is served normally.
        const TopAnswer next = sp::test::send(m_sim, listCall());
        QCOMPARE(next.error, QNetworkReply::NoError);
        QCOMPARE(next.errorCode(), 0);
        QVERIFY(next.text().contains(QStringLiteral("<num_iid>1001001</num_iid>")));
    }

    void applyThenDropChangesTheItemOnce()
    {
        const QString method = QStringLiteral("taobao.item.quantity.update");
        TopCall add(method, {{QStringLiteral("num_iid"), QStringLiteral("2001003")},
                             {QStringLiteral("quantity"), QStringLiteral("5")},
                             {QStringLiteral("type"), QStringLiteral("2")},
                             {QStringLiteral("session"), QStringLiteral("demo-seller-session")}});
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInteger(), 20);
        QVERIFY(m_sim.injectFault(method, QStringLiteral("applydrop")));

        bool closed = false;
        const QByteArray answer =
            rawPost(quint16(m_sim.port()), "/router/rest", add.body(), &closed);
        QVERIFY(closed);
        QCOMPARE(answer, QByteArray());
        // The shop applied the increment although its answer never arrived.
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInteger(), 25);
        QJsonArray calls = m_sim.gatewayCalls(method);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().toObject().value(QStringLiteral("fault")).toString(),
                 QStringLiteral("applydrop"));
        QCOMPARE(calls.first().toObject().value(QStringLiteral("error_code")).toInt(), 0);

        // The fault fires once: the next send is applied and answered.
        const TopAnswer next = sp::test::send(m_sim, TopCall(method, add.params));
        QCOMPARE(next.error, QNetworkReply::NoError);
        QCOMPARE(next.element(QStringLiteral("num")), QStringLiteral("30"));
        QCOMPARE(m_sim.gatewayCalls(method).size(), 2);
    }

    // applylate carries the call out at once and answers only after the caller gave up; portal
    // answers a sign-in page and the gateway never sees the call.
    void lateAnswerAndPortalPage()
    {
        const QString method = QStringLiteral("taobao.item.quantity.update");
        TopCall add(method, {{QStringLiteral("num_iid"), QStringLiteral("2001003")},
                             {QStringLiteral("quantity"), QStringLiteral("5")},
                             {QStringLiteral("type"), QStringLiteral("2")},
                             {QStringLiteral("session"), QStringLiteral("demo-seller-session")}});
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInteger(), 20);
        QVERIFY(m_sim.injectFault(method, QStringLiteral("applylate"), 1,
                                  {{QStringLiteral("delay_ms"), 1500}}));
        const TopAnswer late = sp::test::send(m_sim, add, 300);
        QVERIFY(late.error != QNetworkReply::NoError);
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInteger(), 25);

        QVERIFY(m_sim.injectFault(method, QStringLiteral("portal")));
        const TopAnswer page = sp::test::send(m_sim, add);
        QCOMPARE(page.status, 200);
        QVERIFY(page.text().startsWith(QStringLiteral("<html>")));
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInteger(), 25);
        QTRY_COMPARE(m_sim.gatewayCalls(method).size(), 2);
        QStringList faults;
        for (const auto &call : m_sim.gatewayCalls(method))
            faults << call.toObject().value(QStringLiteral("fault")).toString();
        faults.sort();
        QCOMPARE(faults, (QStringList{QStringLiteral("applylate"), QStringLiteral("portal")}));
    }

    void delayWithinTheTimeoutStillAnswers()
    {
        QVERIFY(m_sim.injectDelay(QStringLiteral("taobao.items.list.get"), 50));
        const TopAnswer a = sp::test::send(m_sim, listCall(), 5000);
        QCOMPARE(a.error, QNetworkReply::NoError);
        QCOMPARE(a.errorCode(), 0);
        QCOMPARE(m_sim.gatewayCalls().first().toObject().value(QStringLiteral("fault")).toString(),
                 QStringLiteral("delay"));
    }

    void bodyThatIsNotXml()
    {
        QVERIFY(
            m_sim.injectFault(QStringLiteral("taobao.items.list.get"), QStringLiteral("notxml")));
        const TopAnswer a = sp::test::send(m_sim, listCall());
        QVERIFY(!a.body.isEmpty());
        QVERIFY(!a.body.startsWith("<?xml"));
        QVERIFY(!a.body.contains("<error_response>"));
    }

    void repeatedFaultsAndPageFaults()
    {
        QVERIFY(m_sim.injectFault(
            QStringLiteral("taobao.items.list.get"), QStringLiteral("error"), 1,
            {{QStringLiteral("code"), 10},
             {QStringLiteral("msg"), QStringLiteral("Service Currently Unavailable")},
             {QStringLiteral("times"), 2}}));
        QCOMPARE(sp::test::send(m_sim, listCall()).errorCode(), 10);
        QCOMPARE(sp::test::send(m_sim, listCall()).errorCode(), 10);
        QCOMPARE(sp::test::send(m_sim, listCall()).errorCode(), 0);

        QVERIFY(m_sim.injectError(QStringLiteral("/QXNTIPS.asp"), 500, QStringLiteral("down")));
        QCOMPARE(m_sim.get(QStringLiteral("/QXNTIPS.asp")), 500);
        QCOMPARE(m_sim.get(QStringLiteral("/QXNTIPS.asp")), 200);
    }

    void tipsAndUpdateServer()
    {
        QByteArray body;
        QCOMPARE(m_sim.get(QStringLiteral("/QXNTIPS.asp"), &body), 200);
        QVERIFY(QString::fromUtf8(body).contains(QStringLiteral("<BR>")));

        QCOMPARE(m_sim.get(QStringLiteral("/StockPilot/versioninfo.asp"), &body), 200);
        QCOMPARE(body, QByteArray("3.6.4.4"));
        QVERIFY(m_sim.setSite({{QStringLiteral("version"), QStringLiteral("3.6.4.10\r\n")},
                               {QStringLiteral("program_size"), 1048576}}));
        QCOMPARE(m_sim.get(QStringLiteral("/StockPilot/versioninfo.asp"), &body), 200);
        QCOMPARE(body, QByteArray("3.6.4.10\r\n"));

        qint64 length = -1;
        const QString file = m_sim.baseUrl() + TopsimProcess::programFilePath();
        QCOMPARE(head(file, &length), 200);
        QCOMPARE(length, 1048576);
        QCOMPARE(m_sim.get(TopsimProcess::programFilePath(), &body), 200);
        QCOMPARE(body.size(), 1048576);
        QCOMPARE(m_sim.get(QStringLiteral("/StockPilot/Other.exe")), 404);
    }

    void programFileFromTheCommandLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("build.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
        f.close();
        TopsimProcess sim;
        QVERIFY2(sim.start({QStringLiteral("--program-file"), path,
                            QStringLiteral("--version-info"), QStringLiteral("9.9.9.9")}),
                 qPrintable(sim.errorString()));
        QByteArray body;
        QCOMPARE(sim.get(QStringLiteral("/StockPilot/versioninfo.asp"), &body), 200);
        QCOMPARE(body, QByteArray("9.9.9.9"));
        qint64 length = -1;
        QCOMPARE(head(sim.baseUrl() + TopsimProcess::programFilePath(), &length), 200);
        QCOMPARE(length, 3000);
    }

    // What the update tests need of the update server: any version body, another program
    // file, a HEAD length unlike the body, a slow line, the publisher's signature, the verb.
    void updateServerAtRunTime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("release"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, 'r'));
        f.close();
        QByteArray body;
        for (const QString &version : {QString(), QStringLiteral("3.6.4.4\r\n\r\n")}) {
            QVERIFY(m_sim.setSite({{QStringLiteral("version"), version}}));
            QCOMPARE(m_sim.get(QStringLiteral("/StockPilot/versioninfo.asp"), &body), 200);
            QCOMPARE(body, version.toUtf8());
        }
        const QString file = TopsimProcess::programFilePath();
        QVERIFY(m_sim.setSite(
            {{QStringLiteral("program_file"), path}, {QStringLiteral("head_length"), 12345}}));
        qint64 length = -1;
        QCOMPARE(head(m_sim.baseUrl() + file, &length), 200);
        QCOMPARE(length, 12345);
        QCOMPARE(m_sim.get(file, &body), 200);
        QCOMPARE(body, QByteArray(20000, 'r'));
        QCOMPARE(m_sim.get(file + QStringLiteral(".sig")), 404);

        // Slow: the whole body, in chunks with pauses.
        QVERIFY(
            m_sim.injectFault(file, QStringLiteral("slow"), 1,
                              {{QStringLiteral("chunk"), 5000}, {QStringLiteral("delay_ms"), 50}}));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_sim.get(file, &body), 200);
        QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(body, QByteArray(20000, 'r'));

        // A signature of the served bytes under the key given (RFC 8032's first test key,
        // whose signature of the empty message is known).
        const QByteArray rfcKey =
            QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
        QVERIFY(!m_sim.setSite({{QStringLiteral("signing_key"), QStringLiteral("c2hvcnQ=")}}));
        QVERIFY(
            m_sim.setSite({{QStringLiteral("signing_key"), QString::fromLatin1(rfcKey.toBase64())},
                           {QStringLiteral("program_size"), 0}}));
        QCOMPARE(m_sim.get(file + QStringLiteral(".sig"), &body), 200);
        QCOMPARE(body.toHex(),
                 QByteArray("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                            "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));

        QStringList verbs;
        for (const QJsonValue &v : m_sim.log()) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("path")).toString() == file)
                verbs << o.value(QStringLiteral("verb")).toString();
        }
        QCOMPARE(verbs, (QStringList{QStringLiteral("HEAD"), QStringLiteral("GET"),
                                     QStringLiteral("GET")}));
    }

    void iniPointsEverythingAtTopsim()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("StockPilot.ini"));
        QVERIFY(m_sim.writeIni(ini));
        sp::AppConfig c = sp::AppConfig::defaults(dir.path());
        c.applyIni(ini);
        QCOMPARE(c.gatewayUrl, m_sim.gatewayUrl());
        QCOMPARE(c.containerUrl, m_sim.containerUrl());
        QCOMPARE(c.tipsUrl(), m_sim.baseUrl() + QStringLiteral("/QXNTIPS.asp"));
        QCOMPARE(c.gatewayReferer(), m_sim.baseUrl());
        QCOMPARE(c.itemPageUrl, m_sim.itemPageUrl());
    }
};

QTEST_GUILESS_MAIN(TopsimFaultsTest)
#include "test_topsim_faults.moc"
