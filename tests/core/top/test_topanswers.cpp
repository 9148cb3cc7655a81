#include "core/top/topanswerdecoder.h"
#include "core/top/topanswerreader.h"
#include "core/top/topretry.h"
#include "core/top/toptext.h"

#include <QSignalSpy>
#include <QTest>

using namespace sp;

namespace {

const QString kSep = QStringLiteral("item------------------------------------------------------");

QString listAnswer(const QString &items)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><items_list_get_response>"
                          "<items>") +
           items +
           QStringLiteral("</items><request_id>r1</request_id></items_list_get_response>"
                          "<!--top010089160221.na61-->");
}

} // namespace

class TopAnswersTest final : public QObject
{
    Q_OBJECT

private slots:
    void extractBetween_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("found") << QStringLiteral("x<a>v</a>") << QStringLiteral("v");
        QTest::newRow("no start") << QStringLiteral("v</a>") << QString();
        QTest::newRow("no end") << QStringLiteral("<a>v") << QString();
        QTest::newRow("end before start only") << QStringLiteral("</a><a>v") << QString();
        QTest::newRow("first of two") << QStringLiteral("<a>1</a><a>2</a>") << QStringLiteral("1");
        QTest::newRow("case sensitive") << QStringLiteral("<A>1</A>") << QString();
        QTest::newRow("empty between") << QStringLiteral("<a></a>") << QString();
    }
    void extractBetween()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(ExtractBetween(text, QStringLiteral("<a>"), QStringLiteral("</a>")), result);
    }

    void errorText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("result");
        QTest::newRow("full")
            << QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>27</code>"
                   "<msg>Invalid session</msg><sub_code>invalid-sessionkey</sub_code>"
                   "<sub_msg>SessionKey非法</sub_msg></error_response><!--top01-->")
            << true << QStringLiteral("Invalid session,invalid-sessionkey,SessionKey非法");
        QTest::newRow("no sub error")
            << QStringLiteral(
                   "<error_response><code>7</code><msg>App Call Limited</msg></error_response>")
            << true << QStringLiteral("App Call Limited,,");
        QTest::newRow("sub_msg missing")
            << QStringLiteral(
                   "<error_response><msg>Remote service error</msg><sub_code>isv.x</sub_code>"
                   "</error_response>")
            << true << QStringLiteral("Remote service error,isv.x,");
        QTest::newRow("entities decoded")
            << QStringLiteral("<error_response><msg>a &amp; b</msg></error_response>") << true
            << QStringLiteral("a & b,,");
        QTest::newRow("truncated falls back to the raw text")
            << QStringLiteral("<error_response><msg>Invalid Signature</msg><sub_co") << true
            << QStringLiteral("Invalid Signature,,");
        QTest::newRow("not an error")
            << listAnswer(QStringLiteral("<item><title>&lt;error_response&gt;</title></item>"))
            << false << QStringLiteral(",,");
        QTest::newRow("marker in a CDATA title is no error")
            << listAnswer(QStringLiteral(
                   "<item><title><![CDATA[<error_response><msg>x</msg>]]></title></item>"))
            << false << QStringLiteral(",,");
        QTest::newRow("web page holding an error answer")
            << QStringLiteral("<html><head><title>网关</title></head><body><error_response>"
                              "<code>7</code><msg>App Call Limited</msg><sub_code>accesscontrol."
                              "limited-by-app-access-count</sub_code></error_response></body>"
                              "</html>")
            << true
            << QStringLiteral("App Call Limited,accesscontrol.limited-by-app-access-count,");
        QTest::newRow("broken web page holding an error answer")
            << QStringLiteral("<HTML><BODY><p>proxy<br><error_response><msg>Invalid Session</msg>"
                              "</error_response></BODY></HTML>")
            << true << QStringLiteral("Invalid Session,,");
        QTest::newRow("web page without one")
            << QStringLiteral("<html><body><p>Please sign in</p></body></html>") << false
            << QStringLiteral(",,");
    }
    void errorText()
    {
        QFETCH(QString, text);
        QFETCH(bool, isError);
        QFETCH(QString, result);
        QCOMPARE(IsErrorAnswer(text), isError);
        QCOMPARE(ErrorText(text), result);
    }

    // Nesting far past any answer's depth inside <msg> reads as a reason, without exhausting
    // the stack; nesting within the limit still reads the text.
    void errorTextKeepsTheDepthLimit()
    {
        const int deep = 60000;
        QString text = QStringLiteral("<error_response><code>15</code><msg>");
        text.reserve(deep * 8 + 100);
        for (int i = 0; i < deep; ++i)
            text += QStringLiteral("<a>");
        text += QStringLiteral("x");
        for (int i = 0; i < deep; ++i)
            text += QStringLiteral("</a>");
        text += QStringLiteral("</msg></error_response>");
        QVERIFY(IsErrorAnswer(text));
        QCOMPARE(ErrorText(text), QStringLiteral("应答数据层次过深,,"));
        QCOMPARE(ErrorCode(text), 15); // read before the nesting starts
        TopItemList list;
        QString reason;
        QVERIFY(!TopAnswerReader::readItemList(text, list, &reason));
        QCOMPARE(reason, QStringLiteral("应答数据层次过深"));
        QVERIFY(!TopAnswerReader::isAnswerTo(text, QStringLiteral("error")));

        const QString shallow =
            QStringLiteral("<error_response><code>15</code><msg>a<b><c>b</c></b>c</msg>"
                           "<sub_code>s</sub_code></error_response>");
        QCOMPARE(ErrorText(shallow), QStringLiteral("abc,s,"));
        QCOMPARE(ErrorCode(shallow), 15);
    }

    void isAnswerToTheWrite_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("confirms");
        const QString own = QStringLiteral(
            "<item_quantity_update_response><item><modified>2026-01-01 10:00:00</modified>"
            "<num_iid>2001003</num_iid></item></item_quantity_update_response>");
        QTest::newRow("own answer") << own << true;
        QTest::newRow("other item")
            << QString(own).replace(QStringLiteral("2001003"), QStringLiteral("2001004")) << false;
        QTest::newRow("other method")
            << QString(own).replace(QStringLiteral("quantity"), QStringLiteral("price")) << false;
        QTest::newRow("cut") << own.left(own.size() / 2) << false;
        QTest::newRow("web page") << QStringLiteral("<html><body>ok</body></html>") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void isAnswerToTheWrite()
    {
        QFETCH(QString, text);
        QFETCH(bool, confirms);
        QCOMPARE(TopAnswerReader::isAnswerTo(text, QStringLiteral("taobao.item.quantity.update"),
                                             QStringLiteral("2001003")),
                 confirms);
    }

    // Every character the platform sends is kept: two names that differ only outside GBK
    // must not become equal.
    void decodeKeepsEveryCharacter_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QByteArray("<a>x&amp;1</a>") << QStringLiteral("<a>x&amp;1</a>");
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBF<a/>") << QStringLiteral("<a/>");
        QTest::newRow("two byte order marks")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF<a/>") << QStringLiteral("<a/>");
        QTest::newRow("Chinese and what GBK holds")
            << QStringLiteral("<t>纯棉€ é·</t>").toUtf8() << QStringLiteral("<t>纯棉€ é·</t>");
        QTest::newRow("emoji and Thai") << QStringLiteral("<t>纯棉€ 😀 é ก</t>").toUtf8()
                                        << QStringLiteral("<t>纯棉€ 😀 é ก</t>");
        QTest::newRow("outside GBK, one apart") << QStringLiteral("<t>𠀋红</t><t>𠀌红</t>").toUtf8()
                                                << QStringLiteral("<t>𠀋红</t><t>𠀌红</t>");
        QTest::newRow("many emoji")
            << (QByteArray("<t>") + QByteArray("\xF0\x9F\x94\xA5").repeated(50000) + "</t>")
            << QStringLiteral("<t>") + QStringLiteral("🔥").repeated(50000) + QStringLiteral("</t>");
        // Each malformed sequence reads as replacement characters.
        const QChar r(QChar::ReplacementCharacter);
        QTest::newRow("invalid UTF-8") << QByteArray("a\xC3(|\xED\xA0\x80|\xFF|\xF0\x9F")
                                       << QStringLiteral("a") + r + QStringLiteral("(|") +
                                              QString(3, r) + u'|' + r + u'|' + QString(2, r);
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << QStringLiteral("a") + QChar(0) + u'b';
    }
    void decodeKeepsEveryCharacter()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QCOMPARE(DecodeTopAnswer(body), text);
        // What the client hands a job, made off the window's thread, is the same text.
        const TopDecodedAnswer decoded = TopAnswerDecoder::decodeNow(body);
        QCOMPARE(decoded.text, text);
    }

    void splitTextLimited()
    {
        int calls = 0;
        const auto count = [&calls] { ++calls; };
        QCOMPARE(SplitTextLimited(QStringLiteral("a--b--c"), QStringLiteral("--"), 99999, count),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(calls, 3);
        QCOMPARE(SplitTextLimited(QStringLiteral("a--b--c"), QStringLiteral("--"), 1),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b--c")}));
        QCOMPARE(SplitTextLimited(QStringLiteral("--"), QStringLiteral("--"), 5),
                 (QStringList{QString(), QString()}));
        QCOMPARE(SplitTextLimited(QString(), QStringLiteral("--"), 5), QStringList{QString()});
    }

    void readsItemsAndSkusStructurally()
    {
        const QString text = listAnswer(
            QStringLiteral("<item><num_iid>1</num_iid><title>A</title><skus>"
                           "<sku><sku_id>11</sku_id><quantity>3</quantity><price>9.50</price></sku>"
                           "<sku><sku_id>12</sku_id><quantity>0</quantity></sku></skus>"
                           "<num>3</num></item>"
                           "<item><num_iid>2</num_iid><title>无SKU</title><num>7</num></item>"));
        TopItemList list;
        QString reason;
        QVERIFY(TopAnswerReader::readItemList(text, list, &reason));
        QCOMPARE(list.head.value(QStringLiteral("request_id")), QStringLiteral("r1"));
        QCOMPARE(list.items.size(), 2);
        const TopItem &a = list.items.at(0);
        QCOMPARE(a.fields.value(QStringLiteral("num_iid")), QStringLiteral("1"));
        // A field after the SKUs still belongs to the item, not to its last SKU.
        QCOMPARE(a.fields.value(QStringLiteral("num")), QStringLiteral("3"));
        QCOMPARE(a.skus.size(), 2);
        QCOMPARE(a.skus.at(0).value(QStringLiteral("price")), QStringLiteral("9.50"));
        QVERIFY(!a.skus.at(1).contains(QStringLiteral("price")));
        QCOMPARE(a.skus.at(1).value(QStringLiteral("sku_id")), QStringLiteral("12"));
        QVERIFY(list.items.at(1).skus.isEmpty());
        QCOMPARE(list.items.at(1).fields.value(QStringLiteral("title")), QStringLiteral("无SKU"));

        QVERIFY(TopAnswerReader::readItemList(listAnswer(QString()), list));
        QVERIFY(list.items.isEmpty());
    }

    // The first element of a name wins, for an item of a few fields as for one of thousands
    // (a hostile answer), before and after the fields are indexed.
    void firstFieldOfANameWins_data()
    {
        QTest::addColumn<int>("fields");
        QTest::newRow("few") << 5;
        QTest::newRow("around the index") << 33;
        QTest::newRow("thousands") << 5000;
    }
    void firstFieldOfANameWins()
    {
        QFETCH(int, fields);
        QString item = QStringLiteral("<item>");
        for (int i = 0; i < fields; ++i)
            item += QStringLiteral("<f%1>v%1</f%1>").arg(i);
        for (int i = 0; i < fields; ++i)
            item += QStringLiteral("<f%1>again</f%1>").arg(i);
        item += QStringLiteral("</item>");
        TopItemList list;
        QVERIFY(TopAnswerReader::readItemList(listAnswer(item), list));
        QCOMPARE(list.items.size(), 1);
        const TopFields &f = list.items.first().fields;
        for (int i = 0; i < fields; ++i)
            QCOMPARE(f.value(QStringLiteral("f%1").arg(i)), QStringLiteral("v%1").arg(i));
        QVERIFY(!f.contains(QStringLiteral("f%1").arg(fields)));
        QVERIFY(f.value(QStringLiteral("title")).isEmpty());
    }

    // A title is stored as the title, whatever text it holds, and changes nothing else.
    void hostileTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("field marker") << QStringLiteral("<num>=5 促销");
        QTest::newRow("line break") << QStringLiteral("第一行\n<num>=5\n第三行");
        QTest::newRow("item separator") << kSep + QStringLiteral("<num_iid>=666");
        QTest::newRow("sku separator") << QStringLiteral(
            "sku------------------------------------------------------<quantity>=99");
    }
    void hostileTitle()
    {
        QFETCH(QString, title);
        QString escaped = title;
        escaped.replace(u'&', QStringLiteral("&amp;"))
            .replace(u'<', QStringLiteral("&lt;"))
            .replace(u'>', QStringLiteral("&gt;"));
        const QString text =
            listAnswer(QStringLiteral("<item><title>") + escaped +
                       QStringLiteral("</title><num_iid>1</num_iid><skus><sku><sku_id>11</sku_id>"
                                      "<quantity>4</quantity></sku></skus></item>"));
        TopItemList list;
        QVERIFY(TopAnswerReader::readItemList(text, list));
        QCOMPARE(list.items.size(), 1);
        const TopItem &item = list.items.first();
        QCOMPARE(item.fields.value(QStringLiteral("title")), title);
        QCOMPARE(item.fields.value(QStringLiteral("num_iid")), QStringLiteral("1"));
        QVERIFY(!item.fields.contains(QStringLiteral("num")));
        QCOMPARE(item.skus.size(), 1);
        QCOMPARE(item.skus.first().value(QStringLiteral("quantity")), QStringLiteral("4"));
    }

    void unreadableAnswersYieldNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        const QString whole = listAnswer(
            QStringLiteral("<item><num_iid>1</num_iid></item><item><num_iid>2</num_iid></item>"));
        QTest::newRow("html") << QStringLiteral("<html><body><h1>502 Bad Gateway</h1></body>")
                              << QStringLiteral("应答数据不完整");
        QTest::newRow("plain text")
            << QStringLiteral("service unavailable") << QStringLiteral("应答数据不是有效的XML");
        QTest::newRow("empty") << QString() << QStringLiteral("应答数据不完整");
        QTest::newRow("cut after one item")
            << whole.left(whole.indexOf(QStringLiteral("<item>"), 60))
            << QStringLiteral("应答数据不完整");
        QTest::newRow("mismatched tags") << QStringLiteral("<a><item><b></a></b></item>")
                                         << QStringLiteral("应答数据不是有效的XML");
        QTest::newRow("deep") << QStringLiteral("<a>").repeated(200) +
                                     QStringLiteral("</a>").repeated(200)
                              << QStringLiteral("应答数据层次过深");
        QTest::newRow("document type")
            << QStringLiteral(
                   "<!DOCTYPE r [<!ENTITY e \"x\">]><r><item><title>&e;</title></item></r>")
            << QStringLiteral("应答数据不是有效的XML");
        QTest::newRow("very large")
            << QStringLiteral("<r>") + QString(TopAnswerReader::kMaxChars, u'x') +
                   QStringLiteral("</r>")
            << QStringLiteral("应答数据过大");
    }
    void unreadableAnswersYieldNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        TopItemList list;
        list.items.append(TopItem()); // left over from an earlier answer: must be cleared
        QString why;
        QVERIFY(!TopAnswerReader::readItemList(text, list, &why));
        QCOMPARE(why, reason);
        QVERIFY(list.items.isEmpty());
        QVERIFY(TopAnswerReader::flatten(text).isEmpty());
    }

    void flattenForTheDebugLog()
    {
        const QString text = listAnswer(
            QStringLiteral("<item><num_iid>1</num_iid><location><city>杭州</city></location><skus>"
                           "<sku><sku_id>11</sku_id></sku></skus></item>"));
        const QString sku =
            QStringLiteral("sku------------------------------------------------------");
        QCOMPARE(TopAnswerReader::flatten(text),
                 (QStringList{kSep, QStringLiteral("<num_iid>=1"), QStringLiteral("<location>="),
                              QStringLiteral("<city>=杭州"), sku, QStringLiteral("<sku_id>=11"),
                              QStringLiteral("<request_id>=r1")}));
        QVERIFY(FlattenXmlResponse(text).endsWith(QStringLiteral("<request_id>=r1\r\n")));
    }

    // Countdown: five retries over a job, ten ticks each, the sixth failure gives up.
    void countdownRetry()
    {
        TopRetry retry(TopRetry::Policy::Countdown);
        QSignalSpy ticks(&retry, &TopRetry::countdown);
        QSignalSpy again(&retry, &TopRetry::retryNow);
        QSignalSpy gaveUp(&retry, &TopRetry::gaveUp);
        for (int n = 1; n <= TopRetry::kCountdownRetries; ++n) {
            ticks.clear();
            retry.onFailure();
            QVERIFY(retry.isCountingDown());
            QTRY_COMPARE(again.size(), n);
            QList<int> seconds;
            for (const auto &args : std::as_const(ticks))
                seconds.append(args.first().toInt());
            QCOMPARE(seconds, (QList<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
            QCOMPARE(retry.failures(), n);
        }
        QVERIFY(gaveUp.isEmpty());
        ticks.clear();
        retry.onFailure();
        QCOMPARE(gaveUp.size(), 1);
        QCOMPARE(gaveUp.first().first().toString(), QStringLiteral("网络通讯错误,请稍候重试."));
        QVERIFY(ticks.isEmpty());
        QVERIFY(!retry.isCountingDown());

        // A new job starts from zero, and stop() ends a countdown without a retry.
        retry.reset();
        retry.onFailure();
        retry.stop();
        QTest::qWait(50);
        QCOMPARE(again.size(), TopRetry::kCountdownRetries);
        QCOMPARE(TopRetry::countdownText(10), QStringLiteral("重试 = 10"));
    }

    void immediateAndNoRetry()
    {
        TopRetry immediate(TopRetry::Policy::Immediate);
        QSignalSpy again(&immediate, &TopRetry::retryNow);
        QSignalSpy gaveUp(&immediate, &TopRetry::gaveUp);
        for (int n = 1; n < TopRetry::kImmediateFailures; ++n) {
            immediate.onFailure();
            QVERIFY(again.size() < n); // never from inside the failure handler
            QTRY_COMPARE(again.size(), n);
        }
        immediate.onFailure();
        QCOMPARE(gaveUp.size(), 1);
        QTest::qWait(20);
        QCOMPARE(again.size(), TopRetry::kImmediateFailures - 1);

        // While the sync plan runs, each failure restarts the plan's wait and the fifth ends
        // the job without a message.
        TopRetry planned(TopRetry::Policy::Immediate);
        planned.setPlanRunning(true);
        QSignalSpy restarts(&planned, &TopRetry::planWaitRestart);
        QSignalSpy plannedAgain(&planned, &TopRetry::retryNow);
        QSignalSpy plannedGaveUp(&planned, &TopRetry::gaveUp);
        for (int n = 1; n < TopRetry::kImmediateFailures; ++n) {
            planned.onFailure();
            QCOMPARE(restarts.size(), n);
            QTRY_COMPARE(plannedAgain.size(), n);
        }
        planned.onFailure();
        QCOMPARE(restarts.size(), TopRetry::kImmediateFailures);
        QCOMPARE(plannedGaveUp.size(), 1);
        QCOMPARE(plannedGaveUp.first().at(1).toBool(), true);
        QCOMPARE(gaveUp.first().at(1).toBool(), false);

        TopRetry none(TopRetry::Policy::None);
        QSignalSpy noneGaveUp(&none, &TopRetry::gaveUp);
        none.onFailure();
        QCOMPARE(noneGaveUp.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TopAnswersTest)
#include "test_topanswers.moc"
