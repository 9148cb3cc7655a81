#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/lists/customlist.h"
#include "core/lists/customlistimport.h"
#include "dbtests.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace sp;
using sp::test::exec;
using sp::test::scalar;

Q_DECLARE_METATYPE(sp::CustomListKind)

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList us(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << u(i);
    return out;
}

// A list's rows as "cell|cell|..." without the running number and the key.
QStringList dump(CustomListKind kind, const CustomListFilter &filter = {})
{
    QString error;
    const auto rows = LoadCustomList(Database::connection(), kind, filter, &error);
    if (!error.isEmpty())
        qWarning() << error;
    QStringList out;
    const int key = CustomList::keySubItem(kind);
    for (const ListRow &r : rows)
        out << QStringList(r.subItems.mid(0, key)).join(QLatin1Char('|'));
    return out;
}

void insertRow(CustomListKind kind, const QVariantList &values)
{
    QSqlQuery q(Database::connection());
    q.prepare(kind == CustomListKind::Price
                  ? QStringLiteral("insert into TB_Source_Price (outer_id, Price) values (?, ?)")
                  : QStringLiteral("insert into TB_Source_Stock (outer_id, color, sku, "
                                   "outer_id_sku, oldcode, num) values (?, ?, ?, ?, ?, ?)"));
    for (const QVariant &v : values)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// Rows each test starts with, so that every failure can show they are still there.
void seedOldRows()
{
    insertRow(CustomListKind::Price, {u("OLD1"), 3});
    insertRow(CustomListKind::Stock, {u("OLD1"), u("红"), u("M"), u(""), u("H1"), 4});
}

const QStringList kOldPrice{u("OLD1|3")};
const QStringList kOldStock{u("OLD1|红|M||H1|4")};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(bytes) == bytes.size();
}

// What a line reader yields: "n:text" per line, "n!" for a line it could not read.
QStringList readAll(const QByteArray &bytes, int *lineCount, CustomFileEncoding *encoding)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    CustomFileReader reader(&buffer);
    QString error;
    if (!reader.scan(&error))
        return {QStringLiteral("refused")};
    *lineCount = reader.lineCount();
    *encoding = reader.encoding();
    QStringList out;
    CustomFileLine line;
    while (reader.next(&line))
        out << (line.error.isEmpty() ? QStringLiteral("%1:%2").arg(line.number).arg(line.text)
                                     : QStringLiteral("%1!").arg(line.number));
    return out;
}

} // namespace

// The child of killDuringImportKeepsTheOldList: imports and stops for good once rows are
// written inside the import's transaction, saying so, until the parent kills it.
static int runImportChild(const QString &dbPath, const QString &file)
{
    if (!Database::open(dbPath).ok())
        return 2;
    ImportCustomList(Database::connection(), CustomListKind::Stock, file, false, [](int line, int) {
        if (line < 100)
            return;
        std::printf("importing\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    });
    return 3;
}

class TestCustomLists final : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString dbPath() const { return m_dir->filePath(QStringLiteral("TBData/TBData.db")); }
    QString file(const QString &name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const auto r = Database::open(dbPath());
        QVERIFY2(r.ok(), qPrintable(r.message));
        seedOldRows();
    }
    void cleanup()
    {
        Database::close();
        m_dir.reset();
    }

    // Line ends, blank lines and the line count; a CR LF split across the reader's chunks is
    // one line end.
    void readerLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QByteArray() << QStringList() << 0;
        QTest::newRow("mixed ends")
            << QByteArray("a\r\nb\rc\nd") << us({"1:a", "2:b", "3:c", "4:d"}) << 4;
        QTest::newRow("blank lines keep numbers")
            << QByteArray("\n\r\n \rx\n") << us({"1:", "2:", "3: ", "4:x"}) << 4;
        QTest::newRow("cr at end") << QByteArray("a\r") << us({"1:a"}) << 1;
        QTest::newRow("nul kept") << QByteArray("a\0b", 3)
                                  << QStringList{QStringLiteral("1:a") + QChar(0) + u("b")} << 1;
        // 2621 lines of 100 bytes and one of 43 put the CR on the last byte of the first chunk.
        QByteArray split;
        QStringList splitLines;
        for (int i = 1; i <= 2621; ++i) {
            split += QByteArray(99, 'x') + "\n";
            splitLines << QStringLiteral("%1:").arg(i) + QString(99, u'x');
        }
        split += QByteArray(43, 'z') + "\r\nnext\r\n";
        splitLines << u("2622:") + QString(43, u'z') << u("2623:next");
        QTest::newRow("crlf across chunks") << split << splitLines << 2623;
        QByteArray longLine = QByteArray(64 * 1024 + 1, 'y') + "\nok\n";
        QTest::newRow("line over 64 KB") << longLine << us({"1!", "2:ok"}) << 2;
        QTest::newRow("line of 64 KB")
            << QByteArray(64 * 1024, 'z')
            << QStringList{QStringLiteral("1:") + QString(64 * 1024, u'z')} << 1;
    }
    void readerLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(int, count);
        int n = -1;
        CustomFileEncoding encoding;
        QCOMPARE(readAll(bytes, &n, &encoding), lines);
        QCOMPARE(n, count);
    }

    // The encoding choice: a BOM, valid UTF-8 holding a three-byte character, else GBK.
    void readerEncodings()
    {
        const QString text = u("商品A,红色,大,S1,货1,5");
        int n = 0;
        CustomFileEncoding encoding;
        QCOMPARE(readAll(text.toUtf8(), &n, &encoding), QStringList{u("1:") + text});
        QCOMPARE(encoding, CustomFileEncoding::Utf8);
        QCOMPARE(readAll("\xEF\xBB\xBF" + text.toUtf8(), &n, &encoding),
                 QStringList{u("1:") + text});
        QCOMPARE(readAll(Gbk::encode(text), &n, &encoding), QStringList{u("1:") + text});
        QCOMPARE(encoding, CustomFileEncoding::Gbk);
        // Valid UTF-8 without a three-byte character is read as GBK: "é" is GBK's "茅".
        QCOMPARE(readAll("\xC3\xA9", &n, &encoding), QStringList{u("1:茅")});
        // One byte that is no UTF-8 makes the file GBK; a BOM file keeps UTF-8 and names the line.
        QCOMPARE(readAll(Gbk::encode(u("红")) + "\n" + u("红").toUtf8(), &n, &encoding).size(), 2);
        QCOMPARE(encoding, CustomFileEncoding::Gbk);
        QCOMPARE(readAll("\xEF\xBB\xBFok\n\xFF\n", &n, &encoding), us({"1:ok", "2!"}));
        QCOMPARE(readAll("ok\n\x81\x20\n", &n, &encoding), us({"1:ok", "2!"}));
        QCOMPARE(readAll("\xFF\xFE"
                         "a\0",
                         &n, &encoding),
                 QStringList{u("refused")});
        QCOMPARE(readAll("\xFE\xFF\0a", &n, &encoding), QStringList{u("refused")});
    }

    // Each line form, good or bad, in both modes: a good file lands whole (replacing or after
    // the old rows), a bad one changes nothing and names every bad line by its number.
    void importLines_data()
    {
        QTest::addColumn<CustomListKind>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");   // stored rows on success
        QTest::addColumn<QStringList>("errors"); // parts of the failure text
        const auto P = CustomListKind::Price;
        const auto S = CustomListKind::Stock;
        const QStringList none;
        const QByteArray code128(128, 'c');
        const QByteArray code129(129, 'c');

        QTest::newRow("price forms")
            << P
            << QByteArray("A1,12.5\r\nB2,9.99\r\nC3,100\r\nD4,.5\r\n"
                          "E5, 7 \r\nF6,1.23\r\nG7,012.50")
            << us({"A1|12.5", "B2|9.99", "C3|100", "D4|0.5", "E5|7", "F6|1.23", "G7|12.5"}) << none;
        QTest::newRow("texts kept as between the commas")
            << P << QByteArray(" A 1 ,3\n\"A2\",4\nit's;--%_,5\n,6") + "\n" + code128 + ",1"
            << QStringList{u(" A 1 |3"), u("\"A2\"|4"), u("it's;--%_|5"), u("|6"),
                           QString::fromLatin1(code128) + u("|1")}
            << none;
        QTest::newRow("own header and blank lines skipped")
            << P << Gbk::encode(u("主商家编码, 价格\r\n\r\n  \r\nA1,1\r\n\t\r\n")) << us({"A1|1"})
            << none;
        QTest::newRow("stock forms")
            << S
            << Gbk::encode(u("主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量\nA1,红,M,A1-M,X1,3\n"
                             "A1, 红 ,L,,,-2\nB2,,,,, 2147483647 \nC3,白,S,,,-2147483648"))
            << us({"A1|红|M|A1-M|X1|3", "A1| 红 |L|||-2", "B2|||||2147483647",
                   "C3|白|S|||-2147483648"})
            << none;
        QTest::newRow("empty file") << P << QByteArray() << none << us({"ERROR:文件中没有数据"});
        QTest::newRow("only blanks and header")
            << S << Gbk::encode(u("主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量\r\n \r\n"))
            << none << us({"ERROR:文件中没有数据"});
        QTest::newRow("three fields")
            << P << QByteArray("A1,1\nA1,12.5,x\n") << none << us({"ERROR:第 2 行: 应有 2 个"});
        QTest::newRow("other header, bad lines after blanks")
            << P << QByteArray("code,price\nA1,1\n\n\nB1,x\n") << none
            << us({"ERROR:第 1 行: 价格 \"price\"", "第 5 行: 价格 \"x\""});
        QTest::newRow("the other list's header")
            << P << Gbk::encode(u("主商家编码,数量\nA1,1")) << none << us({"第 1 行"});
        QTest::newRow("bad prices")
            << P
            << QByteArray("A,-1\nB,\nC,1.23456\nD,12.\nE,1e3\nF,100000000000\nG,+1\nH,1,5\n"
                          "I,12.345\nJ,0.001")
            << none
            << us({"第 1 行: 价格 \"-1\"", "第 2 行: 价格为空", "第 3 行", "第 4 行", "第 5 行",
                   "第 6 行: 价格 \"100000000000\" 超出范围", "第 7 行", "第 8 行: 应有 2 个",
                   "第 9 行: 价格 \"12.345\" 最多 2 位小数",
                   "第 10 行: 价格 \"0.001\" 最多 2 位小数"});
        QTest::newRow("separators that are no comma")
            << P << u("A1，12\nA1\t12\nA1;12\n\"A1\",\"12.5\"").toUtf8() << none
            << us({"第 1 行: 应有 2 个以逗号分隔的字段,实有 1 个(全角逗号",
                   "第 2 行: 应有 2 个以逗号分隔的字段,实有 1 个(制表符",
                   "第 3 行: 应有 2 个以逗号分隔的字段,实有 1 个(分号",
                   "第 4 行: 价格 \"\"12.5\"\""});
        QTest::newRow("code too long") << P << QByteArray("A,1\n") + code129 + ",1" << none
                                       << us({"第 2 行: 主商家编码超过 128 个字符"});
        QTest::newRow("bad quantities")
            << S
            << QByteArray("A,,,,,1.5\nB,,,,,2147483648\nC,,,,,x\nD,,,,,\nE,,,,1\nF,,,,,-2147483649")
            << none
            << us({"第 1 行: 数量 \"1.5\" 不是整数", "第 2 行: 数量 \"2147483648\" 超出范围",
                   "第 3 行", "第 4 行", "第 5 行: 应有 6 个", "第 6 行"});
        QTest::newRow("stock texts too long")
            << S
            << QByteArray("A,") + QByteArray(257, 'r') + ",M,,,1\nA,r,M,," + QByteArray(65, 'h') +
                   ",1\nA,r," + QByteArray(257, 's') + ",," + QByteArray(64, 'h') + ",1"
            << none
            << us({"第 1 行: 颜色超过 256 个字符", "第 2 行: 货号超过 64 个字符",
                   "第 3 行: SKU(尺码)超过 256 个字符"});
        QTest::newRow("binary") << P << QByteArray("A1,1\n\x00\x01\xFF\xFE\x80,\x02\n", 12) << none
                                << us({"第 2 行"});
        QTest::newRow("control character")
            << P << QByteArray("A\x01,1") << none << us({"第 1 行: 含有控制字符(0x01)"});
        QTest::newRow("gbk byte error")
            << P << QByteArray("A1,1\n\x81\x7F,2\n") << none << us({"第 2 行: 含有无法识别的字符"});
        QTest::newRow("utf-16") << P
                                << QByteArray("\xFF\xFE"
                                              "A\0,\0001\0",
                                              8)
                                << none << us({"ERROR:文件是 UTF-16 编码"});
        QTest::newRow("line over 64 KB")
            << P << QByteArray("A1,1\nB") + QByteArray(70000, '1') + ",2\nC,3" << none
            << us({"ERROR:第 2 行: 这一行超过 64 KB"});
        QByteArray many;
        for (int i = 0; i < 25; ++i)
            many += "bad line\n";
        QTest::newRow("first 20 reasons and a count")
            << P << many << none << us({"第 1 行", "第 20 行", "另有 5 行也有错误"});
    }
    void importLines()
    {
        QFETCH(CustomListKind, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, errors);
        const QString path = file(QStringLiteral("list.csv"));
        QVERIFY(writeFile(path, bytes));
        const QStringList old = kind == CustomListKind::Price ? kOldPrice : kOldStock;
        for (const bool append : {false, true}) {
            const CustomImportResult r =
                ImportCustomList(Database::connection(), kind, path, append);
            if (errors.isEmpty()) {
                QVERIFY2(r.ok, qPrintable(r.message));
                QCOMPARE(r.imported, rows.size());
                QCOMPARE(r.message, CustomListText::importSuccess(kind, rows.size()));
                QCOMPARE(dump(kind), append ? rows + rows : rows);
            } else {
                QVERIFY(!r.ok);
                QCOMPARE(r.imported, 0);
                QVERIFY2(r.message.startsWith(u("导入失败请检查csv文件内容是否正确.\r\n其中 0 "
                                                "项已被导入.ERROR:")),
                         qPrintable(r.message));
                for (const QString &e : errors)
                    QVERIFY2(r.message.contains(e), qPrintable(r.message + u(" lacks ") + e));
                QCOMPARE(dump(kind), old);
            }
        }
        // The other list is never touched.
        QCOMPARE(
            dump(kind == CustomListKind::Price ? CustomListKind::Stock : CustomListKind::Price),
            kind == CustomListKind::Price ? kOldStock : kOldPrice);
    }

    // The same stock file in each encoding and with each line end reads the same.
    void importEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = u("商品A,红色,大,S-1,货1,5\n商品B,白色,小,,,-1\n");
        const QByteArray utf8 = text.toUtf8();
        const QByteArray gbk = Gbk::encode(text);
        QTest::newRow("gbk lf") << gbk;
        QTest::newRow("gbk crlf") << QByteArray(gbk).replace("\n", "\r\n");
        QTest::newRow("gbk cr, no last end") << QByteArray(gbk).replace("\n", "\r").chopped(1);
        QTest::newRow("utf-8 lf") << utf8;
        QTest::newRow("utf-8 bom crlf") << "\xEF\xBB\xBF" + QByteArray(utf8).replace("\n", "\r\n");
        QTest::newRow("utf-8 cr") << QByteArray(utf8).replace("\n", "\r");
    }
    void importEncodings()
    {
        QFETCH(QByteArray, bytes);
        const QString path = file(QStringLiteral("stock.txt"));
        QVERIFY(writeFile(path, bytes));
        const auto r = ImportCustomList(Database::connection(), CustomListKind::Stock, path, false);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(dump(CustomListKind::Stock),
                 us({"商品A|红色|大|S-1|货1|5", "商品B|白色|小|||-1"}));
    }

    // A missing path, a folder, and a storing error half way: the failure text, nothing changed.
    void importFailuresOutsideTheLines()
    {
        const auto P = CustomListKind::Price;
        auto r =
            ImportCustomList(Database::connection(), P, file(QStringLiteral("nope.csv")), false);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(u("ERROR:文件不存在")), qPrintable(r.message));
        r = ImportCustomList(Database::connection(), P, m_dir->path(), false);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(u("文件夹")), qPrintable(r.message));
        r = ImportCustomList(Database::connection(), P, QString(), false);
        QVERIFY(!r.ok);

        exec(QStringLiteral("create trigger boom before insert on TB_Source_Price when "
                            "new.outer_id = 'BOOM' begin select raise(abort, 'refused'); end"));
        const QString path = file(QStringLiteral("p.csv"));
        QVERIFY(writeFile(path, "A1,1\nBOOM,2\nC1,3\n"));
        r = ImportCustomList(Database::connection(), P, path, false);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(u("ERROR:第 2 行: 数据库错误")), qPrintable(r.message));
        QVERIFY2(r.message.contains(u("refused")), qPrintable(r.message));
        QCOMPARE(dump(P), kOldPrice);
        // The connection is fit for the next command.
        QVERIFY(writeFile(path, "A1,1\n"));
        QVERIFY(ImportCustomList(Database::connection(), P, path, true).ok);
        QCOMPARE(dump(P), kOldPrice + us({"A1|1"}));
    }

    // A program killed in the middle of an import leaves the old list, and the file opens.
    void killDuringImportKeepsTheOldList()
    {
        QByteArray bytes;
        for (int i = 0; i < 50000; ++i)
            bytes += "K" + QByteArray::number(i) + ",red,M,,,1\n";
        const QString path = file(QStringLiteral("big.csv"));
        QVERIFY(writeFile(path, bytes));
        Database::close();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--import-child"), dbPath(), path});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        while (!said.contains("importing") && child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
        QVERIFY2(said.contains("importing"), said.constData());
        child.kill();
        QVERIFY(child.waitForFinished());
        const auto r = Database::open(dbPath());
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        QCOMPARE(dump(CustomListKind::Stock), kOldStock);
    }

    // The importer works off the calling thread on its own connection, reports progress over
    // the file's lines and one result, and refuses a second start meanwhile.
    void importerOffTheThread()
    {
        QByteArray bytes;
        for (int i = 0; i < 3000; ++i)
            bytes += "P" + QByteArray::number(i) + ",1.5\r\n";
        bytes += "\r\n";
        const QString path = file(QStringLiteral("prices.csv"));
        QVERIFY(writeFile(path, bytes));
        CustomListImporter importer(dbPath());
        QSignalSpy progress(&importer, &CustomListImporter::progress);
        QSignalSpy finished(&importer, &CustomListImporter::finished);
        QVERIFY(importer.start(CustomListKind::Price, path, true));
        QVERIFY(importer.isRunning());
        QVERIFY(!importer.start(CustomListKind::Price, path, true));
        QVERIFY(finished.wait(60000));
        QVERIFY(!importer.isRunning());
        const auto result = finished.at(0).at(0).value<CustomImportResult>();
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.imported, 3000);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.at(0).at(0).toInt(), 1);
        for (const auto &p : std::as_const(progress)) {
            QCOMPARE(p.at(1).toInt(), 3001);
            QVERIFY(p.at(0).toInt() >= 1 && p.at(0).toInt() <= 3001);
        }
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source_Price")),
                 QStringLiteral("3001"));

        // A failing file through the importer: the failure text, the list unchanged.
        QVERIFY(writeFile(path, "X,1\nY\n"));
        QVERIFY(importer.start(CustomListKind::Price, path, false));
        QVERIFY(finished.wait(60000));
        const auto failed = finished.at(1).at(0).value<CustomImportResult>();
        QVERIFY(!failed.ok);
        QVERIFY2(failed.message.contains(u("第 2 行")), qPrintable(failed.message));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source_Price")),
                 QStringLiteral("3001"));
    }

    // Keyword: a plain "contains" over each list's columns; the target filter by account with
    // letters without case and NULL as empty; the totals text.
    void loadingFilters()
    {
        const auto P = CustomListKind::Price;
        const auto S = CustomListKind::Stock;
        exec(QStringLiteral("delete from TB_Source_Price"));
        exec(QStringLiteral("delete from TB_Source_Stock"));
        for (const char *code : {"A%1", "AB1", "A_1", "AX1", "b1", "", "C1"})
            insertRow(P, {u(code), 1});
        exec(QStringLiteral("insert into TB_Object (UserID, outer_id) values ('me', 'B1'), "
                            "('me', NULL), ('me', 'ax1'), ('other', 'C1')"));
        auto keyword = [](const char *k) {
            CustomListFilter f;
            f.keyword = u(k);
            return f;
        };
        QCOMPARE(dump(P, keyword("%")), us({"A%1|1"}));
        QCOMPARE(dump(P, keyword("_")), us({"A_1|1"}));
        QCOMPARE(dump(P, keyword("ab")), us({"AB1|1"}));
        CustomListFilter missing;
        missing.missingInTarget = true;
        missing.account = u("me");
        QCOMPARE(dump(P, missing), us({"A%1|1", "AB1|1", "A_1|1", "C1|1"}));
        missing.account = u("o'ther");
        QCOMPARE(dump(P).size(), 7);
        QCOMPARE(dump(P, missing).size(), 7);
        missing.keyword = u("1");
        missing.account = u("other");
        QCOMPARE(dump(P, missing), us({"A%1|1", "AB1|1", "A_1|1", "AX1|1", "b1|1"}));
        // The target filter is the price list's only.
        CustomListFilter stockMissing = missing;
        stockMissing.keyword.clear();
        insertRow(S, {u("C1"), u("红"), u("M"), u("X-9"), u("H7"), 1});
        QCOMPARE(dump(S, stockMissing).size(), 1);
        // Stock: code, colour, size and SKU code are searched, 货号 not.
        for (const char *k : {"c1", "红", "m", "x-9"})
            QCOMPARE(dump(S, keyword(k)).size(), 1);
        QCOMPARE(dump(S, keyword("H7")).size(), 0);

        const auto rows = LoadCustomList(Database::connection(), P, keyword("1"));
        QCOMPARE(rows.size(), size_t(6));
        QCOMPARE(rows.front().caption, u("1"));
        QCOMPARE(rows.back().caption, u("6"));
        QCOMPARE(rows.front().imageIndex, 0);
        QVERIFY(CustomList::keyOf(P, rows.front()) > 0);
        QCOMPARE(CustomListText::shownText(int(rows.size())), u(" 当前显示共 6 项"));
    }

    // Prices show in their shortest form, and numbers sort by value.
    void pricesShowAndSort()
    {
        const auto P = CustomListKind::Price;
        exec(QStringLiteral("delete from TB_Source_Price"));
        const QString path = file(QStringLiteral("p.csv"));
        QVERIFY(writeFile(path, "a,100.5\nb,99.5\nc,9.99\nd,100\ne,12.50\nf,0.01\n"));
        QVERIFY(ImportCustomList(Database::connection(), P, path, false).ok);
        // A value stored by an older release that the rule would refuse is shown as it is.
        insertRow(P, {u("g"), 1.23456});
        const auto rows = LoadCustomList(Database::connection(), P, {});
        QStringList shown;
        for (const auto &r : rows)
            shown << r.cell(CustomList::kPrice);
        QCOMPARE(shown, us({"100.5", "99.5", "9.99", "100", "12.5", "0.01", "1.23456"}));
        const int column = CustomList::kPrice + 1;
        const auto order = SortOrder(rows, column, true, CustomList::sortRule(P, column));
        QStringList sorted;
        for (const int i : order)
            sorted << rows.at(size_t(i)).cell(CustomList::kPriceOuterId);
        QCOMPARE(sorted, us({"f", "g", "c", "e", "b", "d", "a"}));

        const auto S = CustomListKind::Stock;
        exec(QStringLiteral("delete from TB_Source_Stock"));
        for (const int n : {100, -5, 99, 1000})
            insertRow(
                S, {QString(u("s") + QString::number(n)), u(""), u(""), u(""), u(""), QVariant(n)});
        const auto stock = LoadCustomList(Database::connection(), S, {});
        const int numColumn = CustomList::kNum + 1;
        QStringList byNum;
        for (const int i : SortOrder(stock, numColumn, false, CustomList::sortRule(S, numColumn)))
            byNum << stock.at(size_t(i)).cell(CustomList::kNum);
        QCOMPARE(byNum, us({"1000", "100", "99", "-5"}));
        QCOMPARE(CustomList::columnCaptions(S),
                 us({"序号", "主商家编码", "颜色", "SKU(尺码)", "SKU商家编码", "货号", "数量"}));
    }

    // Each edit rule: what is written, what is refused, what counts as unchanged.
    void edits_data()
    {
        QTest::addColumn<CustomListKind>("kind");
        QTest::addColumn<int>("subItem");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("changed");
        QTest::addColumn<QString>("row"); // the row after the edit
        const auto P = CustomListKind::Price;
        const auto S = CustomListKind::Stock;
        const int price = CustomList::kPrice;
        const int num = CustomList::kNum;
        QTest::newRow("price 100.5") << P << price << u("100.5") << true << 1 << u("OLD1|100.5");
        QTest::newRow("price .5 with spaces")
            << P << price << u(" .5 ") << true << 1 << u("OLD1|0.5");
        QTest::newRow("price same value") << P << price << u("3.00") << true << 0 << u("OLD1|3");
        for (const char *bad : {"abc", "-1", "", "1.23456", "12.345", "1,5"})
            QTest::newRow(qPrintable(u("price ") + u(bad)))
                << P << price << u(bad) << false << 0 << u("OLD1|3");
        QTest::newRow("code verbatim")
            << P << int(CustomList::kPriceOuterId) << u("it's;--%") << true << 1 << u("it's;--%|3");
        QTest::newRow("code 128") << P << int(CustomList::kPriceOuterId) << QString(128, u'c')
                                  << true << 1 << QString(128, u'c') + u("|3");
        QTest::newRow("code 129") << P << int(CustomList::kPriceOuterId) << QString(129, u'c')
                                  << false << 0 << u("OLD1|3");
        QTest::newRow("quantity 12.9")
            << S << num << u("12.9") << true << 1 << u("OLD1|红|M||H1|12");
        QTest::newRow("quantity -3.7")
            << S << num << u("-3.7") << true << 1 << u("OLD1|红|M||H1|-3");
        QTest::newRow("quantity 4.5 is 4")
            << S << num << u("4.5") << true << 0 << u("OLD1|红|M||H1|4");
        for (const char *bad : {"abc", "2147483648", "1.", "", "1e3"})
            QTest::newRow(qPrintable(u("quantity ") + u(bad)))
                << S << num << u(bad) << false << 0 << u("OLD1|红|M||H1|4");
        QTest::newRow("colour") << S << int(CustomList::kColor) << u("蓝") << true << 1
                                << u("OLD1|蓝|M||H1|4");
        QTest::newRow("colour unchanged")
            << S << int(CustomList::kColor) << u("红") << true << 0 << u("OLD1|红|M||H1|4");
        QTest::newRow("货号 65") << S << int(CustomList::kOldCode) << QString(65, u'h') << false
                                 << 0 << u("OLD1|红|M||H1|4");
        QTest::newRow("SKU code") << S << int(CustomList::kOuterIdSku) << u("K-1") << true << 1
                                  << u("OLD1|红|M|K-1|H1|4");
        QTest::newRow("no such column")
            << S << int(CustomList::kStockKey) << u("1") << false << 0 << u("OLD1|红|M||H1|4");
    }
    void edits()
    {
        QFETCH(CustomListKind, kind);
        QFETCH(int, subItem);
        QFETCH(QString, input);
        QFETCH(bool, ok);
        QFETCH(int, changed);
        QFETCH(QString, row);
        const auto rows = LoadCustomList(Database::connection(), kind, {});
        QCOMPARE(rows.size(), size_t(1));
        const auto r =
            EditCustomListCell(Database::connection(), kind, CustomList::keyOf(kind, rows.front()),
                               subItem, input, rows.front().cell(subItem));
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.ok, r.message.isEmpty());
        QCOMPARE(r.changed, changed);
        QCOMPARE(dump(kind), QStringList{row});
        if (changed)
            QCOMPARE(r.cell, row.split(QLatin1Char('|')).at(subItem));
    }

    // Edits and deletes go by Uniqid; a row gone meanwhile is a failure, not a silent success.
    void deletesAndClears()
    {
        const auto P = CustomListKind::Price;
        const auto S = CustomListKind::Stock;
        for (const char *c : {"A", "B", "C"})
            insertRow(P, {u(c), 1});
        auto rows = LoadCustomList(Database::connection(), P, {});
        QCOMPARE(rows.size(), size_t(4));
        const QList<qint64> ids{CustomList::keyOf(P, rows.at(1)), CustomList::keyOf(P, rows.at(3))};
        auto r = DeleteCustomListRows(Database::connection(), P, ids);
        QVERIFY(r.ok);
        QCOMPARE(r.changed, 2);
        QCOMPARE(dump(P), us({"OLD1|3", "B|1"}));
        r = EditCustomListCell(Database::connection(), P, ids.first(), CustomList::kPrice, u("5"),
                               u("1"));
        QVERIFY(!r.ok);
        QCOMPARE(dump(P), us({"OLD1|3", "B|1"}));
        QCOMPARE(DeleteCustomListRows(Database::connection(), P, ids).changed, 0);

        r = ClearCustomList(Database::connection(), P);
        QVERIFY(r.ok);
        QCOMPARE(r.message, u("完成清空自定义商品价格表."));
        QCOMPARE(dump(P), QStringList());
        QCOMPARE(dump(S), kOldStock);
        r = ClearCustomList(Database::connection(), S);
        QCOMPARE(r.message, u("完成清空自定义商品库存列表."));
        QCOMPARE(dump(S), QStringList());
        QCOMPARE(CustomListText::deleteQuestion(1, u("A1")), u("是否要删除:A1"));
        QCOMPARE(CustomListText::deleteQuestion(3, u("A1")), u("是否要删除选中的 3 条记录"));
    }

    // Merging: sums per SKU compared without case, 货号 part of the SKU, first rows' texts in
    // their order; a sum past 32 bits refuses all of it.
    void merge_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after"); // empty: refused, rows as before
        QTest::newRow("sum") << us({"A1|红|M||X1|3", "A1|红|M||X1|4"}) << us({"A1|红|M||X1|7"});
        QTest::newRow("货号 apart")
            << us({"A1|红|M||X1|3", "A1|红|M||X2|4"}) << us({"A1|红|M||X1|3", "A1|红|M||X2|4"});
        QTest::newRow("case together, first texts")
            << us({"a1|Red|m|k|x1|1", "A1|RED|M|K|X1|2", "A1|red|m|k|x1|-4"})
            << us({"a1|Red|m|k|x1|-1"});
        QTest::newRow("spaces apart")
            << us({"A1|红|M||X1|3", "A1 |红|M||X1|4"}) << us({"A1|红|M||X1|3", "A1 |红|M||X1|4"});
        QTest::newRow("order of first rows")
            << us({"B|c|s|||1", "A|c|s|||2", "B|c|s|||3", "C|c|s|||0", "A|c|s|||4"})
            << us({"B|c|s|||4", "A|c|s|||6", "C|c|s|||0"});
        QTest::newRow("sum of 32 bits") << us({"A|||||2147483646", "A|||||1", "B|||||-2147483648"})
                                        << us({"A|||||2147483647", "B|||||-2147483648"});
        QTest::newRow("sum past 32 bits")
            << us({"A|||||2147483647", "B|||||5", "A|||||1"}) << QStringList();
        QTest::newRow("sum below 32 bits")
            << us({"A|||||-2147483648", "A|||||-1"}) << QStringList();
    }
    void merge()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        exec(QStringLiteral("delete from TB_Source_Stock"));
        for (const QString &row : before) {
            const QStringList c = row.split(QLatin1Char('|'));
            insertRow(CustomListKind::Stock,
                      {c[0], c[1], c[2], c[3], c[4], QVariant(c[5].toLongLong())});
        }
        const auto r = MergeCustomStockRows(Database::connection());
        if (after.isEmpty()) {
            QVERIFY(!r.ok);
            QVERIFY2(r.message.contains(u("超出范围")), qPrintable(r.message));
            QCOMPARE(dump(CustomListKind::Stock), before);
        } else {
            QVERIFY2(r.ok, qPrintable(r.message));
            QCOMPARE(r.message, u("完成合并重复行,请确认"));
            QCOMPARE(r.changed, before.size() - after.size());
            QCOMPARE(dump(CustomListKind::Stock), after);
        }
    }

    // Appending the same file twice and merging doubles every quantity.
    void appendTwiceThenMerge()
    {
        exec(QStringLiteral("delete from TB_Source_Stock"));
        const QString path = file(QStringLiteral("s.csv"));
        QVERIFY(writeFile(path, Gbk::encode(u("A1,红,M,,X1,3\r\nA1,红,L,,X1,5\r\n"))));
        for (int i = 0; i < 2; ++i)
            QVERIFY(ImportCustomList(Database::connection(), CustomListKind::Stock, path, true).ok);
        QVERIFY(MergeCustomStockRows(Database::connection()).ok);
        QCOMPARE(dump(CustomListKind::Stock), us({"A1|红|M||X1|6", "A1|红|L||X1|10"}));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--import-child") == 0)
        return runImportChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestCustomLists test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_customlists.moc"
