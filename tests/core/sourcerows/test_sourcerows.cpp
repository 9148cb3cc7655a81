#include "core/base/money.h"
#include "core/source/sourcerows.h"
#include "core/top/topanswerreader.h"

#include <QTest>

using namespace sp;

namespace {

// An items.list.get answer of one item: its own elements, then the SKUs' (each a list of
// elements), written as the gateway writes them.
QString answer(const QString &itemElements, const QStringList &skus = {})
{
    QString body = QStringLiteral("<items_list_get_response><items><item>") + itemElements;
    if (!skus.isEmpty()) {
        body += QStringLiteral("<skus>");
        for (const QString &s : skus)
            body += QStringLiteral("<sku>") + s + QStringLiteral("</sku>");
        body += QStringLiteral("</skus>");
    }
    return body + QStringLiteral("</item></items></items_list_get_response>");
}

ItemRows rowsOf(const QString &text, bool easySku = true)
{
    TopItemList list;
    if (!TopAnswerReader::readItemList(text, list))
        return {};
    return ReadItemRows(list, easySku);
}

const QString kItem = QStringLiteral("<num_iid>1001</num_iid><title>T</title><nick>n</nick>"
                                     "<approve_status>onsale</approve_status>");

} // namespace

class TestSourceRows final : public QObject
{
    Q_OBJECT

private slots:
    void money_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents"); // -1: not money
        QTest::addColumn<QString>("back");
        QTest::newRow("two places") << QStringLiteral("12.50") << qint64(1250) << "12.5";
        QTest::newRow("one place") << QStringLiteral("9.9") << qint64(990) << "9.9";
        QTest::newRow("cents") << QStringLiteral("9.99") << qint64(999) << "9.99";
        QTest::newRow("whole") << QStringLiteral(" 100 ") << qint64(10000) << "100";
        QTest::newRow("trailing zeros") << QStringLiteral("0.500") << qint64(50) << "0.5";
        QTest::newRow("zero") << QStringLiteral("0.00") << qint64(0) << "0";
        QTest::newRow("third place") << QStringLiteral("12.345") << qint64(-1) << "";
        QTest::newRow("sign") << QStringLiteral("-1.00") << qint64(-1) << "";
        QTest::newRow("exponent") << QStringLiteral("1e3") << qint64(-1) << "";
        QTest::newRow("bare dot") << QStringLiteral("12.") << qint64(-1) << "";
        QTest::newRow("leading dot") << QStringLiteral(".5") << qint64(-1) << "";
        QTest::newRow("empty") << QString() << qint64(-1) << "";
        QTest::newRow("text") << QStringLiteral("12元") << qint64(-1) << "";
        QTest::newRow("past 64 bits") << QStringLiteral("99999999999999999999") << qint64(-1) << "";
    }
    void money()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QFETCH(QString, back);
        const auto parsed = Money::parseCents(text);
        QCOMPARE(parsed.value_or(-1), cents);
        if (parsed)
            QCOMPARE(Money::text(*parsed), back);
    }

    // An item whose count or price cannot be stored exactly gives no row at all, with its
    // reason; the other items of the answer are stored.
    void malformedNumbersSkipTheItem_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("skus");
        QTest::addColumn<int>("reason"); // -1: stored
        const QString sku =
            QStringLiteral("<sku_id>1</sku_id><properties_name>1:2:颜色:红</properties_name>"
                           "<quantity>3</quantity><price>5.00</price>");
        QTest::newRow("plain item")
            << QStringLiteral("<num>4</num><price>12.50</price>") << QStringList() << -1;
        QTest::newRow("num missing")
            << QStringLiteral("<price>12.50</price>") << QStringList() << int(ItemSkip::BadNum);
        QTest::newRow("num text") << QStringLiteral("<num>四</num><price>1</price>")
                                  << QStringList() << int(ItemSkip::BadNum);
        QTest::newRow("num negative") << QStringLiteral("<num>-1</num><price>1</price>")
                                      << QStringList() << int(ItemSkip::BadNum);
        QTest::newRow("price missing")
            << QStringLiteral("<num>4</num>") << QStringList() << int(ItemSkip::BadPrice);
        QTest::newRow("price inexact") << QStringLiteral("<num>4</num><price>1.005</price>")
                                       << QStringList() << int(ItemSkip::BadPrice);
        QTest::newRow("one SKU without quantity")
            << QString()
            << QStringList{sku, QString(sku).remove(QStringLiteral("<quantity>3</quantity>"))}
            << int(ItemSkip::BadNum);
        QTest::newRow("one SKU with a text price")
            << QString()
            << QStringList{sku,
                           QString(sku).replace(QStringLiteral("5.00"), QStringLiteral("面议"))}
            << int(ItemSkip::BadPrice);
        // The item's own num is not stored for an item with SKUs.
        QTest::newRow("SKUs, item num missing") << QString() << QStringList{sku, sku} << -1;
    }
    void malformedNumbersSkipTheItem()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, skus);
        QFETCH(int, reason);
        const QString good = QStringLiteral("<item><num_iid>2002</num_iid><num>1</num>"
                                            "<price>1.00</price></item>");
        QString text = answer(kItem + item, skus);
        text.replace(QStringLiteral("</items>"), good + QStringLiteral("</items>"));
        const ItemRows rows = rowsOf(text);
        QCOMPARE(rows.rows.last().numIid, QStringLiteral("2002"));
        if (reason < 0) {
            QCOMPARE(rows.skipped.size(), 0);
            QCOMPARE(rows.rows.size(), qMax<qsizetype>(1, skus.size()) + 1);
            return;
        }
        QCOMPARE(rows.rows.size(), 1);
        QCOMPARE(rows.skipped.size(), 1);
        QCOMPARE(rows.skipped.first().numIid, QStringLiteral("1001"));
        QCOMPARE(int(rows.skipped.first().reason), reason);
    }

    // Fields an answer leaves out: '' for texts, 0 for is_fenxiao; an item without SKUs has
    // empty SKU columns, never null.
    void absentFieldsAreEmpty()
    {
        const ItemRows rows = rowsOf(
            answer(QStringLiteral("<num_iid> 1001 </num_iid><num>2</num><price>100.00</price>")));
        QCOMPARE(rows.rows.size(), 1);
        const ItemRow &r = rows.rows.first();
        QCOMPARE(r.numIid, QStringLiteral("1001"));
        QCOMPARE(r.isFenxiao, 0);
        QCOMPARE(r.priceCents, qint64(10000));
        QCOMPARE(r.num, qint64(2));
        for (const QString &t : {r.title, r.oldcode, r.nick, r.approveStatus, r.outerId,
                                 r.skuProperties, r.outerIdSku, r.color, r.sku, r.skuId}) {
            QVERIFY(t.isEmpty());
            QVERIFY(!t.isNull());
        }
        const ItemRows bad = rowsOf(answer(QStringLiteral("<num>2</num><price>1</price>")));
        QCOMPARE(bad.rows.size(), 0);
        QCOMPARE(int(bad.skipped.first().reason), int(ItemSkip::BadNumIid));
    }

    // The pieces on texts the download's fixture cannot carry.
    void propertyPieces()
    {
        const auto aliases =
            PropertyAliases(QStringLiteral(" 1:10 :米白;1:10:第二;bad;2:20:a:b;;3:30:"));
        QCOMPARE(aliases.value(QStringLiteral("1:10")), QStringLiteral("米白"));
        QCOMPARE(aliases.value(QStringLiteral("2:20")), QStringLiteral("a:b"));
        QVERIFY(aliases.contains(QStringLiteral("3:30")));
        QCOMPARE(aliases.size(), 3);
        // A text search would take 供应商货号's value and 主颜色分类's.
        QCOMPARE(PropertyValue(QStringLiteral("1:2:供应商货号:G-9;3:4:货号:H-1"),
                               QStringLiteral("货号")),
                 QStringLiteral("H-1"));
        QCOMPARE(SkuColour(QStringLiteral("9:9:主颜色分类:红;1:2:颜色:蓝"), {}),
                 QStringLiteral("蓝"));
        QCOMPARE(SkuColour(QStringLiteral("1:2:颜色分类:白\r\n色"), {}), QStringLiteral("白色"));
        QCOMPARE(SkuColour(QStringLiteral("无冒号"), {}), QString());
        QCOMPARE(SkuSize(QStringLiteral("尺码"), true), QStringLiteral("尺码"));
        QCOMPARE(SkuSize(QStringLiteral("1:2:尺码:M"), true), QStringLiteral("尺码:M"));
    }
};

QTEST_GUILESS_MAIN(TestSourceRows)
#include "test_sourcerows.moc"
