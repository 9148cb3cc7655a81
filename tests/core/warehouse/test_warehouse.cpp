#include "core/db/database.h"
#include "core/target/warehouse.h"
#include "core/target/warehousedownload.h"
#include "core/top/topanswerreader.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sp;

namespace {

const QString kNick = QStringLiteral("仓库店");

void exec(const QString &sql)
{
    QSqlQuery q(Database::connection());
    if (!q.exec(sql))
        QFAIL(qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

QString scalar(const QString &sql)
{
    QSqlQuery q(Database::connection());
    return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
}

void item(const QString &title, const QString &outerId, const QString &numIid,
          const QString &nick = kNick,
          const QString &delist = QStringLiteral("2030-01-08 08:00:00"))
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("insert into TB_Object_Inventory (title, outer_id, num_iid, nick, "
                             "num, Price, approve_status, has_showcase, list_time, delist_time, "
                             "valid_thru) values (?, ?, ?, ?, 3, '12.5', 'instock', 'true', "
                             "'2030-01-01 08:00:00', ?, 7)"));
    for (const QString &v : {title, outerId, numIid, nick, delist})
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

std::vector<ListRow> load(const WarehouseQuery &query)
{
    QSqlDatabase db = Database::connection();
    WarehouseList::Result r =
        WarehouseList::load(db, query, QDateTime(QDate(2030, 1, 1), QTime(8, 0)));
    if (!r.ok)
        qWarning() << r.error;
    return std::move(r.rows);
}

QString titlesOf(const std::vector<ListRow> &rows)
{
    QStringList out;
    for (const ListRow &r : rows)
        out << r.caption;
    return out.join(u',');
}

QString answer(const QString &items)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
                          "<items_inventory_get_response><items>") +
           items +
           QStringLiteral("</items><total_results>9</total_results>"
                          "</items_inventory_get_response>");
}

QString itemXml(const QString &numIid, const QString &num,
                const QString &title = QStringLiteral("t"))
{
    return QStringLiteral("<item><num_iid>%1</num_iid><num>%2</num><title>%3</title>"
                          "<price>9.90</price><nick>仓库店</nick><approve_status>instock"
                          "</approve_status></item>")
        .arg(numIid, num, title);
}

} // namespace

class TestWarehouse final : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const auto r = Database::open(m_dir->filePath(QStringLiteral("TBData/TBData.db")));
        QVERIFY2(r.ok(), qPrintable(r.message));
    }
    void cleanup()
    {
        Database::close();
        m_dir.reset();
    }

    // The planner gives the bottom-most ticked row the start time; each time is followed by
    // time + interval while it lies before its day's end, else by the next day at the start.
    void planTimes_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected"); // "index=time"
        QTest::newRow("08:00 every 5 until 22:00, 200 rows")
            << QStringLiteral("2030-05-01 08:00") << QStringLiteral("22:00") << 5 << 200
            << QStringList{QStringLiteral("0=2030-05-01 08:00:00"),
                           QStringLiteral("1=2030-05-01 08:05:00"),
                           QStringLiteral("168=2030-05-01 22:00:00"),
                           QStringLiteral("169=2030-05-02 08:00:00"),
                           QStringLiteral("199=2030-05-02 10:30:00")};
        QTest::newRow("end test on the time just given")
            << QStringLiteral("2030-05-01 21:58") << QStringLiteral("22:00") << 5 << 3
            << QStringList{QStringLiteral("0=2030-05-01 21:58:00"),
                           QStringLiteral("1=2030-05-01 22:03:00"),
                           QStringLiteral("2=2030-05-02 21:58:00")};
        QTest::newRow("end before start: a new day each")
            << QStringLiteral("2030-12-31 08:00") << QStringLiteral("07:00") << 5 << 3
            << QStringList{QStringLiteral("0=2030-12-31 08:00:00"),
                           QStringLiteral("1=2031-01-01 08:00:00"),
                           QStringLiteral("2=2031-01-02 08:00:00")};
    }
    void planTimes()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, interval);
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        PlanSchedule s;
        s.start = QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd HH:mm"));
        s.end = QTime::fromString(end, QStringLiteral("HH:mm"));
        s.intervalMinutes = interval;
        const std::vector<QDateTime> times = PlanTimes(s, count);
        QCOMPARE(int(times.size()), count);
        for (const QString &e : expected) {
            const int at = e.section(u'=', 0, 0).toInt();
            QCOMPARE(times.at(size_t(at)).toString(WarehouseList::kTimeFormat), e.section(u'=', 1));
        }
    }

    void remainingTime_data()
    {
        QTest::addColumn<QString>("delist");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ahead") << QStringLiteral("2030-01-02 10:03:59")
                               << QStringLiteral("1天2小时3分钟");
        QTest::newRow("past: absolute")
            << QStringLiteral("2029-12-31 05:57:00") << QStringLiteral("1天2小时3分钟");
        QTest::newRow("under a minute")
            << QStringLiteral("2030-01-01 08:00:59") << QStringLiteral("0天0小时0分钟");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("unreadable") << QStringLiteral("明天") << QString();
        QTest::newRow("no such day") << QStringLiteral("2030-02-30 08:00:00") << QString();
    }
    void remainingTime()
    {
        QFETCH(QString, delist);
        QFETCH(QString, expected);
        QCOMPARE(RemainingTime(delist, QDateTime(QDate(2030, 1, 1), QTime(8, 0))), expected);
    }

    // One item has three stock-list rows; each join lists an item once per partner row, only
    // the account's rows, and the address join only by kind 0 addresses. Only real codes pair:
    // the items without a code (empty, blank) are listed under "显示所有" alone, whatever
    // partners without a code the lists hold, and an address's "null" is no code.
    void joins_data()
    {
        QTest::addColumn<int>("join");
        QTest::addColumn<bool>("onlyOnSale");
        QTest::addColumn<QString>("titles");
        QTest::newRow("all") << 0 << true << QStringLiteral("甲,乙,丙,空,白,无");
        QTest::newRow("price list") << 1 << true << QStringLiteral("乙");
        QTest::newRow("stock list, three rows") << 2 << true << QStringLiteral("甲,甲,甲,乙");
        QTest::newRow("addresses on sale") << 3 << true << QStringLiteral("甲");
        // An address holding the code twice is one partner.
        QTest::newRow("addresses, either code") << 3 << false << QStringLiteral("甲,甲,乙");
    }
    void joins()
    {
        QFETCH(int, join);
        QFETCH(bool, onlyOnSale);
        QFETCH(QString, titles);
        item(QStringLiteral("甲"), QStringLiteral("A1"), QStringLiteral("11"));
        item(QStringLiteral("乙"), QStringLiteral("B1"), QStringLiteral("12"));
        item(QStringLiteral("丙"), QStringLiteral("C1"), QStringLiteral("13"));
        item(QStringLiteral("他人"), QStringLiteral("A1"), QStringLiteral("14"),
             QStringLiteral("别家"));
        item(QStringLiteral("空"), QStringLiteral(""), QStringLiteral("15"));
        item(QStringLiteral("白"), QStringLiteral(" \t"), QStringLiteral("16"));
        item(QStringLiteral("无"), QStringLiteral("null"), QStringLiteral("17"));
        for (const char *code : {"A1", "A1", "A1", "B1", "", "", " \t"})
            exec(QStringLiteral("insert into TB_Source_Stock (outer_id, color, sku, outer_id_sku, "
                                "num) values ('%1', '', '', '', 1)")
                     .arg(QLatin1String(code)));
        exec(QStringLiteral("insert into TB_Source_Price (outer_id, Price) values ('B1', 1), "
                            "('', 2), ('', 3), (' \t', 4)"));
        exec(QStringLiteral("insert into TB_URL (Tag, outer_id, outer_id2, approve_status) "
                            "values (0, 'A1', '', 'onsale'), (0, 'X', 'B1', 'instock'), "
                            "(1, 'C1', '', 'onsale'), (0, '', '', 'onsale'), "
                            "(0, '', '', 'instock'), (0, ' \t', ' \t', 'onsale'), "
                            "(0, 'Y', 'null', 'onsale'), (0, 'A1', 'A1', 'instock')"));
        WarehouseQuery q;
        q.join = WarehouseJoin(join);
        q.onlyOnSale = onlyOnSale;
        q.nick = kNick;
        QCOMPARE(titlesOf(load(q)), titles);
    }

    void keywordIsPlainContains_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("titles");
        QTest::newRow("percent") << QStringLiteral("%") << QStringLiteral("100%棉");
        QTest::newRow("underscore") << QStringLiteral("a_b") << QStringLiteral("a_b");
        QTest::newRow("quote") << QStringLiteral("'") << QStringLiteral("它's");
        QTest::newRow("item id") << QStringLiteral("9003") << QStringLiteral("axb");
        QTest::newRow("code, any case") << QStringLiteral("code-x") << QStringLiteral("100x棉");
    }
    void keywordIsPlainContains()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, titles);
        item(QStringLiteral("100%棉"), QStringLiteral("P1"), QStringLiteral("9001"));
        item(QStringLiteral("100x棉"), QStringLiteral("CODE-X"), QStringLiteral("9002"));
        item(QStringLiteral("axb"), QStringLiteral("P3"), QStringLiteral("9003"));
        item(QStringLiteral("a_b"), QStringLiteral("P4"), QStringLiteral("9004"));
        item(QStringLiteral("它's"), QStringLiteral("P5"), QStringLiteral("9005"));
        WarehouseQuery q;
        q.keyword = keyword;
        q.nick = kNick;
        QCOMPARE(titlesOf(load(q)), titles);
    }

    // The cells as the list shows them.
    void rowCells()
    {
        item(QStringLiteral("行"), QStringLiteral("R1"), QStringLiteral("77"), kNick, QString());
        WarehouseQuery q;
        q.nick = kNick;
        const std::vector<ListRow> rows = load(q);
        QCOMPARE(int(rows.size()), 1);
        const ListRow &r = rows.front();
        QCOMPARE(r.subItems.size(), WarehouseList::kSubItems);
        QCOMPARE(r.cell(WarehouseList::kListTime), QStringLiteral("2030-01-01 08:00:00"));
        QCOMPARE(r.cell(WarehouseList::kRemaining), QString()); // no delist time
        QCOMPARE(r.cell(WarehouseList::kPlanTime), QString());
        QCOMPARE(r.cell(WarehouseList::kShowcase), QStringLiteral("已推荐"));
        QCOMPARE(r.cell(WarehouseList::kStatus), QStringLiteral("已下架"));
        QCOMPARE(r.cell(WarehouseList::kNum), QStringLiteral("3"));
        QCOMPARE(r.cell(WarehouseList::kPrice), QStringLiteral("12.5"));
        QCOMPARE(r.cell(WarehouseList::kNumIid), QStringLiteral("77"));
        QCOMPARE(r.cell(WarehouseList::kNick), kNick);
        QCOMPARE(r.cell(WarehouseList::kKey),
                 scalar(QStringLiteral("select Uniqid from TB_Object_Inventory")));
        QVERIFY(!r.checked);
    }

    // Only a well-formed warehouse answer with readable items replaces the table.
    void readAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("items"); // -1: unreadable
        QTest::newRow("two items") << answer(itemXml(QStringLiteral("5"), QStringLiteral("2")) +
                                             itemXml(QStringLiteral("6"), QStringLiteral("0")))
                                   << 2;
        QTest::newRow("page past the last")
            << QStringLiteral("<items_inventory_get_response><total_results>9</total_results>"
                              "</items_inventory_get_response>")
            << 0;
        QTest::newRow("no num_iid") << answer(itemXml(QString(), QStringLiteral("2"))) << -1;
        QTest::newRow("num not a number")
            << answer(itemXml(QStringLiteral("5"), QStringLiteral("2x"))) << -1;
        QTest::newRow("negative num")
            << answer(itemXml(QStringLiteral("5"), QStringLiteral("-1"))) << -1;
        QTest::newRow("another method's answer")
            << QStringLiteral("<items_onsale_get_response><total_results>0</total_results>"
                              "</items_onsale_get_response>")
            << -1;
        QTest::newRow("web page") << QStringLiteral("<html><body>登录</body></html>") << -1;
        QTest::newRow("cut") << answer(itemXml(QStringLiteral("5"), QStringLiteral("2"))).left(90)
                             << -1;
    }
    void readAnswer()
    {
        QFETCH(QString, text);
        QFETCH(int, items);
        std::vector<WarehouseItem> read{WarehouseItem{}};
        QString reason;
        const bool ok = ReadWarehouseItems(TopAnswerReader::read(text), &read, &reason);
        QCOMPARE(ok, items >= 0);
        QCOMPARE(reason.isEmpty(), ok);
        QCOMPARE(int(read.size()), qMax(items, 0));
    }

    // Stored as given: quotes, %, line breaks, characters outside GBK; the old rows go.
    void storeReplacesTable()
    {
        item(QStringLiteral("旧"), QStringLiteral("O"), QStringLiteral("1"));
        const QString title = QStringLiteral("它's \"50%\"\n第二行 😀");
        std::vector<WarehouseItem> read;
        QString reason;
        const QString text =
            answer(itemXml(QStringLiteral("5"), QStringLiteral("2"), title.toHtmlEscaped()));
        QVERIFY(ReadWarehouseItems(TopAnswerReader::read(text), &read, &reason));
        QString error;
        QVERIFY2(StoreWarehouseItems(Database::connection(), read, &error), qPrintable(error));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object_Inventory")),
                 QStringLiteral("1"));
        QCOMPARE(scalar(QStringLiteral("select title from TB_Object_Inventory")), title);
        QCOMPARE(scalar(QStringLiteral("select Price || '/' || num from TB_Object_Inventory")),
                 QStringLiteral("9.9/2"));
    }

    void deleteRows()
    {
        item(QStringLiteral("甲"), QStringLiteral("A"), QStringLiteral("1"));
        item(QStringLiteral("乙"), QStringLiteral("B"), QStringLiteral("2"));
        const qint64 first =
            scalar(QStringLiteral("select min(Uniqid) from TB_Object_Inventory")).toLongLong();
        QSqlDatabase db = Database::connection();
        QString error;
        QVERIFY(DeleteWarehouseRows(db, {first}, &error));
        QCOMPARE(scalar(QStringLiteral("select group_concat(title) from TB_Object_Inventory")),
                 QStringLiteral("乙"));
    }
};

QTEST_GUILESS_MAIN(TestWarehouse)
#include "test_warehouse.moc"
