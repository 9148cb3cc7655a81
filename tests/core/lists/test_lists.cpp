#include "core/codec/gbk.h"
#include "core/lists/listcompare.h"
#include "core/lists/listexport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;

namespace {

ListRow row(const QString &caption, const QStringList &subItems = {})
{
    ListRow r;
    r.caption = caption;
    r.subItems = subItems;
    return r;
}

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

QStringList captionsInOrder(const std::vector<ListRow> &rows, const std::vector<int> &order)
{
    QStringList out;
    for (int i : order)
        out.append(rows[size_t(i)].caption);
    return out;
}

} // namespace

class TestLists : public QObject
{
    Q_OBJECT
private slots:
    void compare_data();
    void compare();
    void columnPicksCaptionOrSubItem();
    void textRuleIgnoresNumbers();
    void decimalRule_data();
    void decimalRule();
    void decimalRuleSortsNumbersFirst();
    void directionAlternatesStartingDescending();
    void sortIsStableWithOutOfRangeNumbers();
    void joinColumn();
    void csvWithHeaderAsGbkCrLf();
    void csvWithoutHeaderAndShortRows();
    void csvQuotesCellsThatWouldSplit_data();
    void csvQuotesCellsThatWouldSplit();
    void csvKeepsFormulasAsText_data();
    void csvKeepsFormulasAsText();
    void saveFailsCleanlyOnBadPath();
};

void TestLists::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("ascending"); // sign of the ascending result

    QTest::newRow("numbers by value") << "9"
                                      << "10" << -1;
    QTest::newRow("equal numbers") << "007"
                                   << "7" << 0;
    QTest::newRow("rounded: 12.5 halves to 12") << "12.5"
                                                << "12" << 0;
    QTest::newRow("rounded: 13.5 halves to 14") << "13.5"
                                                << "14" << 0;
    QTest::newRow("rounded: 12.6 to 13") << "12.6"
                                         << "13" << 0;
    QTest::newRow("0.5 halves to 0") << "0.5"
                                     << "0" << 0;
    // 100.5 is not a plain number (two zeros before the dot): text order.
    QTest::newRow("100.5 vs 99.5 as text") << "100.5"
                                           << "99.5" << -1;
    QTest::newRow("out of int32 is equal") << "99999999999"
                                           << "5" << 0;
    QTest::newRow("int32 max still a number") << "2147483647"
                                              << "2147483646" << 1;
    QTest::newRow("2147483647.5 rounds past int32") << "2147483647.5"
                                                    << "1" << 0;
    QTest::newRow("number vs text compares text") << "10"
                                                  << "9a" << -1;
    QTest::newRow("ASCII case ignored") << "abc"
                                        << "ABC" << 0;
    QTest::newRow("case ignored, then order") << "Apple"
                                              << "banana" << -1;
    QTest::newRow("prefix first") << "ab"
                                  << "abc" << -1;
    QTest::newRow("empty first") << ""
                                 << "a" << -1;
    // Other bytes by their GBK value: 啊 (B0A1) before 中 (D6D0).
    QTest::newRow("GBK byte order") << "啊"
                                    << "中" << -1;
    QTest::newRow("ASCII before GBK") << "z"
                                      << "啊" << -1;
}

void TestLists::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, ascending);
    const ListRow ra = row(a), rb = row(b);
    QCOMPARE(sign(CompareListItems(ra, rb, 0, true)), ascending);
    QCOMPARE(sign(CompareListItems(ra, rb, 0, false)), -ascending);
}

void TestLists::columnPicksCaptionOrSubItem()
{
    const ListRow a = row(QStringLiteral("b"), {QStringLiteral("1"), QStringLiteral("z")});
    const ListRow b = row(QStringLiteral("a"), {QStringLiteral("2"), QStringLiteral("y")});
    QVERIFY(CompareListItems(a, b, 0, true) > 0); // captions
    QVERIFY(CompareListItems(a, b, 1, true) < 0); // sub-item 0
    QVERIFY(CompareListItems(a, b, 2, true) > 0); // sub-item 1
    QCOMPARE(CompareListItems(a, b, 9, true), 0); // missing cells are empty
}

void TestLists::textRuleIgnoresNumbers()
{
    const ListRow a = row(QStringLiteral("9")), b = row(QStringLiteral("10"));
    QVERIFY(CompareListItems(a, b, 0, true, SortRule::Text) > 0);
    QVERIFY(CompareListItems(a, b, 0, true, SortRule::Numbers) < 0);
}

void TestLists::decimalRule_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("ascending");
    QTest::newRow("99.5 before 100.5") << "99.5"
                                       << "100.5" << -1;
    QTest::newRow("9.3 before 9.4") << "9.3"
                                    << "9.4" << -1;
    QTest::newRow("9 before 10") << "9"
                                 << "10" << -1;
    QTest::newRow("12.5 is not 12") << "12.5"
                                    << "12" << 1;
    QTest::newRow("trailing zeros") << "12.50"
                                    << "12.5" << 0;
    QTest::newRow("leading zeros") << "007"
                                   << "7.0" << 0;
    QTest::newRow("0.25 before 0.3") << "0.25"
                                     << "0.3" << -1;
    QTest::newRow("0.01 after 0") << "0.01"
                                  << "0" << 1;
    QTest::newRow("negative first") << "-1"
                                    << "0" << -1;
    QTest::newRow("more negative first") << "-10.5"
                                         << "-9.5" << -1;
    QTest::newRow("-0 is 0") << "-0"
                             << "0.00" << 0;
    QTest::newRow("past 64 bits, still exact") << "123456789012345678901234.5"
                                               << "123456789012345678901234.25" << 1;
    QTest::newRow("number before text") << "100000"
                                        << "abc" << -1;
    QTest::newRow("number before empty") << "5"
                                         << "" << -1;
    QTest::newRow("texts as texts") << "B"
                                    << "a" << 1;
    QTest::newRow("not a number: dot only") << "5."
                                            << "10" << 1;
}

void TestLists::decimalRule()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, ascending);
    const ListRow ra = row(a), rb = row(b);
    QCOMPARE(sign(CompareListItems(ra, rb, 0, true, SortRule::Decimal)), ascending);
    QCOMPARE(sign(CompareListItems(rb, ra, 0, true, SortRule::Decimal)), -ascending);
    QCOMPARE(sign(CompareListItems(ra, rb, 0, false, SortRule::Decimal)), -ascending);
}

void TestLists::decimalRuleSortsNumbersFirst()
{
    const std::vector<ListRow> rows = {row(QStringLiteral("100.5")), row(QStringLiteral("x")),
                                       row(QStringLiteral("9.4")),   row(QString()),
                                       row(QStringLiteral("99.5")),  row(QStringLiteral("9.3"))};
    QCOMPARE(captionsInOrder(rows, SortOrder(rows, 0, true, SortRule::Decimal)),
             (QStringList{QStringLiteral("9.3"), QStringLiteral("9.4"), QStringLiteral("99.5"),
                          QStringLiteral("100.5"), QString(), QStringLiteral("x")}));
    QCOMPARE(captionsInOrder(rows, SortOrder(rows, 0, false, SortRule::Decimal)),
             (QStringList{QStringLiteral("x"), QString(), QStringLiteral("100.5"),
                          QStringLiteral("99.5"), QStringLiteral("9.4"), QStringLiteral("9.3")}));
}

void TestLists::directionAlternatesStartingDescending()
{
    const std::vector<ListRow> rows = {row(QStringLiteral("9")), row(QStringLiteral("10")),
                                       row(QStringLiteral("100"))};
    SortDirection dir;
    QCOMPARE(captionsInOrder(rows, SortOrder(rows, 0, dir.takeAscending())),
             (QStringList{QStringLiteral("100"), QStringLiteral("10"), QStringLiteral("9")}));
    QCOMPARE(captionsInOrder(rows, SortOrder(rows, 0, dir.takeAscending())),
             (QStringList{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("100")}));
    QCOMPARE(dir.ascending(), false); // a third click is descending again
}

void TestLists::sortIsStableWithOutOfRangeNumbers()
{
    // "Equal" one way but not the other: the sort must neither crash nor lose rows.
    std::vector<ListRow> rows;
    for (int i = 0; i < 500; ++i)
        rows.push_back(row(i % 3 == 0 ? QStringLiteral("99999999999") : QString::number(i % 17)));
    std::vector<int> order = SortOrder(rows, 0, true);
    std::sort(order.begin(), order.end());
    for (int i = 0; i < 500; ++i)
        QCOMPARE(order[size_t(i)], i);
}

void TestLists::joinColumn()
{
    const ListRow a = row(QStringLiteral("甲"), {QStringLiteral("1")});
    const ListRow b = row(QStringLiteral("乙"), {QString()});
    QCOMPARE(ListExport::joinColumn({&a, &b}, -1), QStringLiteral("甲\r\n乙"));
    QCOMPARE(ListExport::joinColumn({&a, &b}, 0), QStringLiteral("1\r\n"));
    QCOMPARE(ListExport::joinColumn({}, 0), QString());
}

void TestLists::csvWithHeaderAsGbkCrLf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    const ListRow a = row(QStringLiteral("宝贝,A"), {QStringLiteral("C1"), QStringLiteral("红"),
                                                     QStringLiteral("hidden key")});
    const QStringList header = {QStringLiteral("宝贝名称"), QStringLiteral("主商家编码"),
                                QString()};
    const ListExport::Result r = ListExport::saveCsv(path, {&a}, 1, header, true);
    QVERIFY2(r.ok, qPrintable(r.message));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The cell with a comma is quoted; the others stay bare.
    QCOMPARE(bytes, Gbk::encode(QStringLiteral("宝贝名称,主商家编码,\r\n\"宝贝,A\",C1,红\r\n")));
    QVERIFY(!bytes.contains("\xE5")); // not UTF-8: 宝 is B1A6 in GBK
    QVERIFY(bytes.startsWith("\xB1\xA6"));

    // Characters GBK lacks are written in GB18030's four-byte form, never as '?': two SKU
    // names that differ only there stay different in the file.
    const ListRow wide = row(QStringLiteral("鞋𠀋"), {QStringLiteral("🔥")});
    QVERIFY(ListExport::saveCsv(path, {&wide}, 0).ok);
    QFile g(path);
    QVERIFY(g.open(QIODevice::ReadOnly));
    QCOMPARE(g.readAll(), Gbk::encode(QStringLiteral("鞋")) + QByteArray::fromHex("95328337") +
                              ',' + QByteArray::fromHex("9439e637") + "\r\n");
}

void TestLists::csvWithoutHeaderAndShortRows()
{
    const ListRow a = row(QStringLiteral("x"), {QStringLiteral("1")});
    QCOMPARE(ListExport::csvText({&a}, 2), QStringLiteral("x,1,,\r\n"));
    QCOMPARE(ListExport::csvText({}, 2, {QStringLiteral("h")}, true), QStringLiteral("h\r\n"));
}

void TestLists::csvQuotesCellsThatWouldSplit_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QStringLiteral("a b;c") << QStringLiteral("a b;c");
    QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
    QTest::newRow("quote") << QStringLiteral("5\" 屏") << QStringLiteral("\"5\"\" 屏\"");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("\"a\rb\"");
    QTest::newRow("empty") << QString() << QString();
}

void TestLists::csvQuotesCellsThatWouldSplit()
{
    QFETCH(QString, cell);
    QFETCH(QString, written);
    const ListRow a = row(cell, {cell});
    QCOMPARE(ListExport::csvText({&a}, 0), written + u',' + written + QStringLiteral("\r\n"));
}

void TestLists::csvKeepsFormulasAsText_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("equals") << QStringLiteral("=HYPERLINK(\"http://x\",\"点我\")")
                            << Gbk::encode(QStringLiteral(
                                   "\"'=HYPERLINK(\"\"http://x\"\",\"\"点我\"\")\""));
    QTest::newRow("plus") << QStringLiteral("+1+cmd|' /C calc'!A0")
                          << QByteArray("\"'+1+cmd|' /C calc'!A0\"");
    QTest::newRow("minus") << QStringLiteral("-2+3") << QByteArray("\"'-2+3\"");
    QTest::newRow("at") << QStringLiteral("@SUM(A1:A9)") << QByteArray("\"'@SUM(A1:A9)\"");
    QTest::newRow("tab") << QStringLiteral("\t=1") << QByteArray("\"'\t=1\"");
    QTest::newRow("carriage return") << QStringLiteral("\r=1") << QByteArray("\"'\r=1\"");
    QTest::newRow("formula with comma") << QStringLiteral("=1,2") << QByteArray("\"'=1,2\"");
    QTest::newRow("lone minus") << QStringLiteral("-") << QByteArray("\"'-\"");
    // Numbers stay numbers.
    QTest::newRow("negative") << QStringLiteral("-2") << QByteArray("-2");
    QTest::newRow("negative decimal") << QStringLiteral("-12.50") << QByteArray("-12.50");
    QTest::newRow("signed") << QStringLiteral("+3") << QByteArray("+3");
    QTest::newRow("equals inside") << QStringLiteral("a=b") << QByteArray("a=b");
}

void TestLists::csvKeepsFormulasAsText()
{
    QFETCH(QString, cell);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    const ListRow a = row(QStringLiteral("x"), {cell});
    const ListExport::Result r =
        ListExport::saveCsv(path, {&a}, 0, {QStringLiteral("=h"), QStringLiteral("-1")}, true);
    QVERIFY2(r.ok, qPrintable(r.message));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("\"'=h\",-1\r\nx,") + written + QByteArray("\r\n"));
}

void TestLists::saveFailsCleanlyOnBadPath()
{
    QTemporaryDir dir;
    const ListRow a = row(QStringLiteral("x"));
    const ListExport::Result r =
        ListExport::saveCsv(dir.filePath(QStringLiteral("missing/t.csv")), {&a}, 0);
    QVERIFY(!r.ok);
    QVERIFY(!r.message.isEmpty());
}

QTEST_GUILESS_MAIN(TestLists)
#include "test_lists.moc"
