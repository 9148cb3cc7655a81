#include "core/codec/md5.h"
#include "core/top/toprequest.h"
#include "core/top/topsigning.h"

#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

using namespace sp;

namespace {

// Decodes a form body the way the gateway does: split at '&', then percent-decode.
QList<QPair<QString, QString>> decodeForm(const QByteArray &body)
{
    QList<QPair<QString, QString>> out;
    for (const QByteArray &part : body.split('&')) {
        const qsizetype eq = part.indexOf('=');
        QByteArray value = part.mid(eq + 1);
        value.replace('+', ' ');
        out.append({QString::fromUtf8(part.left(eq)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

} // namespace

class TopComposeTest final : public QObject
{
    Q_OBJECT

private slots:
    // Worked examples of the open platform's signature documentation (open.taobao.com,
    // "签名算法", docId 101617, in its 2013 and 2016 versions).
    void publishedSignatures_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("sign");
        QTest::newRow("2016 taobao.item.seller.get")
            << QStringList{QStringLiteral("method=taobao.item.seller.get"),
                           QStringLiteral("app_key=12345678"),
                           QStringLiteral("session=test"),
                           QStringLiteral("timestamp=2016-01-01 12:00:00"),
                           QStringLiteral("format=json"),
                           QStringLiteral("v=2.0"),
                           QStringLiteral("sign_method=md5"),
                           QStringLiteral("fields=num_iid,title,nick,price,num"),
                           QStringLiteral("num_iid=11223344")}
            << QStringLiteral("helloworld") << QStringLiteral("66987CB115214E59E6EC978214934FB8");
        QTest::newRow("2013 taobao.user.seller.get")
            << QStringList{QStringLiteral("method=taobao.user.seller.get"),
                           QStringLiteral("timestamp=2013-05-06 13:52:03"),
                           QStringLiteral("format=xml"),
                           QStringLiteral("app_key=test"),
                           QStringLiteral("v=2.0"),
                           QStringLiteral("fields=nick"),
                           QStringLiteral("sign_method=md5"),
                           QStringLiteral("session=test")}
            << QStringLiteral("test") << QStringLiteral("72CB4D809B375A54502C09360D879C64");
    }
    void publishedSignatures()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, secret);
        QFETCH(QString, sign);
        SortTopRequestLines(lines);
        QCOMPARE(SignTopRequest(lines, secret), sign);
        // The body carries the same signature as its last parameter.
        const QByteArray body = BuildTopRequestBody(lines, secret);
        QVERIFY(body.endsWith(QByteArray(QByteArray("&sign=") + sign.toLatin1())));
    }

    // A blank value is no value: it is neither signed nor sent, so the published example keeps
    // its published signature with such lines added.
    void blankValuesAreLeftOut_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("no equals sign") << QStringLiteral("-");
        QTest::newRow("blanks") << QStringLiteral("  ");
        QTest::newRow("tab and line break") << QStringLiteral("\t\r\n");
        QTest::newRow("ideographic space") << QStringLiteral("\u3000");
    }
    void blankValuesAreLeftOut()
    {
        QFETCH(QString, value);
        QStringList lines{QStringLiteral("method=taobao.item.seller.get"),
                          QStringLiteral("app_key=12345678"),
                          QStringLiteral("session=test"),
                          QStringLiteral("timestamp=2016-01-01 12:00:00"),
                          QStringLiteral("format=json"),
                          QStringLiteral("v=2.0"),
                          QStringLiteral("sign_method=md5"),
                          QStringLiteral("fields=num_iid,title,nick,price,num"),
                          QStringLiteral("num_iid=11223344")};
        const bool bare = value == u"-";
        lines << (bare ? QStringLiteral("q") : QStringLiteral("q=") + value)
              << QStringLiteral("page_no=") + (bare ? QString() : value);
        SortTopRequestLines(lines);
        QCOMPARE(SignTopRequest(lines, QStringLiteral("helloworld")),
                 QStringLiteral("66987CB115214E59E6EC978214934FB8"));
        const QByteArray body = BuildTopRequestBody(lines, QStringLiteral("helloworld"));
        const auto params = decodeForm(body);
        QCOMPARE(params.size(), 10); // the nine published lines and sign
        for (const auto &p : params)
            QVERIFY2(p.first != u"q" && p.first != u"page_no", qPrintable(p.first));

        // A value that only holds a no-break space is a value (the platform's test of white
        // space does not count it), and so is a value with a letter among blanks.
        const QStringList kept{QStringLiteral("q=") + QChar(0x00A0), QStringLiteral("q= a ")};
        for (const QString &line : kept) {
            const QByteArray withValue = BuildTopRequestBody({line}, QStringLiteral("s"));
            QVERIFY2(withValue.startsWith("q="), withValue.constData());
            QCOMPARE(
                SignTopRequest({line}, QStringLiteral("s")),
                Md5Hex(QString(QStringLiteral("sq") + line.mid(2) + QStringLiteral("s")).toUtf8()));
        }
    }

    // The published rule sorts the names by their bytes: capitals before small letters, '.'
    // (0x2E) before digits before '_' (0x5F), a name before the names it begins.
    void linesSortedByNameBytes()
    {
        QStringList lines{
            QStringLiteral("num_iid=7"), QStringLiteral("b=2"),   QStringLiteral("a1=4"),
            QStringLiteral("Method=x"),  QStringLiteral("num=2"), QStringLiteral("a.b=6"),
            QStringLiteral("a=5"),       QStringLiteral("B.x=3"), QStringLiteral("app_key=k")};
        SortTopRequestLines(lines);
        QCOMPARE(lines, (QStringList{QStringLiteral("B.x=3"), QStringLiteral("Method=x"),
                                     QStringLiteral("a=5"), QStringLiteral("a.b=6"),
                                     QStringLiteral("a1=4"), QStringLiteral("app_key=k"),
                                     QStringLiteral("b=2"), QStringLiteral("num=2"),
                                     QStringLiteral("num_iid=7")}));
        // The signature vector: md5 over "s" + B.x3 Methodx a5 a.b6 a14 app_keyk b2 num2 num_iid7
        // + "s", computed with md5sum.
        QCOMPARE(SignTopRequest(lines, QStringLiteral("s")),
                 QStringLiteral("EFB8B9C1E5C3BEC1B5A046632F7D177E"));
    }

    void signatureIsUtf8OverRawValues()
    {
        // md5("s" + "q" + "连衣裙 a&b" + "s") over UTF-8, computed with md5sum.
        const QStringList lines{QStringLiteral("q=连衣裙 a&b")};
        QCOMPARE(SignTopRequest(lines, QStringLiteral("s")),
                 QStringLiteral("8EEEBAD4684DD808D3A2CF3EB58C9BF1"));
    }

    void requestLinesAndSession()
    {
        const TopCredentials withKey{QStringLiteral("21000001"), QStringLiteral("sec"),
                                     QStringLiteral("sess-1")};
        const QDateTime now(QDate(2024, 3, 1), QTime(1, 2, 3), QTimeZone::utc());
        TopRequest seller(QStringLiteral("taobao.item.quantity.update"),
                          TopRequest::Session::Seller);
        seller.add(QStringLiteral("num_iid"), QStringLiteral("1001"))
            .add(QStringLiteral("quantity"), QStringLiteral("3"))
            .add(QStringLiteral("type"), QStringLiteral("1"));
        QStringList lines = seller.lines(withKey, now);
        SortTopRequestLines(lines);
        // Beijing time whatever this machine's zone: 01:02:03 UTC is 09:02:03 there.
        QCOMPARE(lines,
                 (QStringList{QStringLiteral("app_key=21000001"), QStringLiteral("format=xml"),
                              QStringLiteral("method=taobao.item.quantity.update"),
                              QStringLiteral("num_iid=1001"), QStringLiteral("quantity=3"),
                              QStringLiteral("session=sess-1"), QStringLiteral("sign_method=md5"),
                              QStringLiteral("timestamp=2024-03-01 09:02:03"),
                              QStringLiteral("type=1"), QStringLiteral("v=2.0")}));

        // The supplier's shop is read without a session, and a seller request without a
        // logged-in key carries none rather than an empty one.
        TopRequest source(QStringLiteral("taobao.items.list.get"));
        QVERIFY(!source.lines(withKey, now).join(u'\n').contains(QStringLiteral("session")));
        TopCredentials noKey = withKey;
        noKey.sessionKey.clear();
        QVERIFY(!seller.lines(noKey, now).join(u'\n').contains(QStringLiteral("session")));
    }

    // Values that would add or change parameters if joined into the body raw.
    void hostileValuesStayOneParameter_data()
    {
        QTest::addColumn<QString>("q");
        QTest::newRow("ampersand and equals") << QStringLiteral("a&session=evil&b=1");
        QTest::newRow("plus and percent") << QStringLiteral("50% off+1 %2B");
        QTest::newRow("chinese and blanks") << QStringLiteral("纯棉 T恤  男款");
        QTest::newRow("sign injection")
            << QStringLiteral("x&sign=00000000000000000000000000000000");
        QTest::newRow("nul inside") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    }
    void hostileValuesStayOneParameter()
    {
        QFETCH(QString, q);
        const TopCredentials c{QStringLiteral("k"), QStringLiteral("secret"), QStringLiteral("s")};
        TopRequest r(QStringLiteral("taobao.items.inventory.get"), TopRequest::Session::Seller);
        r.add(QStringLiteral("q"), q).add(QStringLiteral("page_no"), QStringLiteral("1"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QByteArray body = r.body(c, now);
        const auto params = decodeForm(body);

        QStringList names;
        for (const auto &p : params)
            names.append(p.first);
        QCOMPARE(names, (QStringList{QStringLiteral("app_key"), QStringLiteral("format"),
                                     QStringLiteral("method"), QStringLiteral("page_no"),
                                     QStringLiteral("q"), QStringLiteral("session"),
                                     QStringLiteral("sign_method"), QStringLiteral("timestamp"),
                                     QStringLiteral("v"), QStringLiteral("sign")}));
        QCOMPARE(params.at(4).second, q);
        // The gateway re-signs the decoded values; they must give the sent signature.
        QStringList decoded;
        for (const auto &p : params.mid(0, params.size() - 1))
            decoded.append(p.first + u'=' + p.second);
        QCOMPARE(SignTopRequest(decoded, c.appSecret), params.last().second);
    }
};

QTEST_GUILESS_MAIN(TopComposeTest)
#include "test_topcompose.moc"
