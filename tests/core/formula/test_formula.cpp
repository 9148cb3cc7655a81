#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/target/customformula.h"
#include "core/target/formulasettings.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;

namespace {

// "!" in a table stands for "refused".
const QString Refused = QStringLiteral("!");

QString orRefused(const std::optional<QString> &text)
{
    return text ? *text : Refused;
}

QString paraDesc(int nm)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("select ParaDesc from _Parameter where NM=?"));
    q.addBindValue(nm);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

void store(int nm, const QString &value)
{
    if (value.isNull())
        return; // the row stays missing
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("insert into _Parameter (NM, ParaValue, ParaDesc) values (?, ?, '')"));
    q.addBindValue(nm);
    q.addBindValue(value);
    QVERIFY(q.exec());
}

} // namespace

class TestFormula final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const auto r = Database::open(m_dir.filePath(QStringLiteral("TBData/TBData.db")));
        QVERIFY2(r.ok(), qPrintable(r.message));
        // Rows are created on demand; each case starts without them.
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(QStringLiteral("delete from _Parameter where NM in (30, 31)")));
    }
    void cleanup() { Database::close(); }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hundredths"); // "!" refused
        QTest::addColumn<QString>("whole");
        const auto row = [](const char *name, const char16_t *text, const char *h, const char *w) {
            QTest::newRow(name) << QString::fromUtf16(text) << QString::fromLatin1(h)
                                << QString::fromLatin1(w);
        };
        row("one", u"1", "100", "1");
        row("decimals", u"1.5", "150", "!");
        row("negative", u"-0.25", "-25", "!");
        row("negative whole", u"-10", "-1000", "-10");
        row("minus zero", u"-0", "0", "0");
        row("stored display form", u"1.00", "100", "!");
        row("surrounding blanks", u" 2.50\t", "250", "!");
        row("empty", u"", "!", "!");
        row("minus alone", u"-", "!", "!");
        row("dot at end", u"12.", "!", "!");
        row("dot at start", u".5", "!", "!");
        row("three decimals", u"1.234", "!", "!");
        row("trailing zero third decimal", u"1.500", "!", "!");
        row("plus", u"+1", "!", "!");
        row("exponent", u"1e2", "!", "!");
        row("locale comma", u"1,5", "!", "!");
        row("blank inside", u"1 .5", "!", "!");
        row("expression", u"1-2", "!", "!");
        row("double minus", u"--1", "!", "!");
        row("hex", u"0x10", "!", "!");
        row("full-width digit", u"１", "!", "!");
        row("largest", u"92233720368547758.07", "9223372036854775807", "!");
        row("past 64 bits", u"92233720368547758.08", "!", "!");
        row("whole past 64 bits", u"9223372036854775808", "!", "!");
        row("whole largest", u"-9223372036854775807", "!", "-9223372036854775807");
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, hundredths);
        QFETCH(QString, whole);
        const auto h = ParseFormulaHundredths(text);
        QCOMPARE(h ? QString::number(*h) : Refused, hundredths);
        const auto w = ParseFormulaWhole(text);
        QCOMPARE(w ? QString::number(*w) : Refused, whole);
    }

    void quantity_data()
    {
        QTest::addColumn<QString>("m");
        QTest::addColumn<qint64>("s");
        QTest::addColumn<bool>("nearest");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *m, qint64 s, bool nearest,
                            const char *source, const char *expected) {
            QTest::newRow(name) << QString::fromLatin1(m) << s << nearest
                                << QString::fromLatin1(source) << QString::fromLatin1(expected);
        };
        row("4.5 half goes up", "1.5", 0, true, "3", "5");
        row("4.5 dropped", "1.5", 0, false, "3", "4");
        row("7.5 half goes up", "1.5", 0, true, "5", "8");
        row("7.5 dropped", "1.5", 0, false, "5", "7");
        row("2.5 half goes up", "0.5", 0, true, "5", "3");
        row("2.5 dropped", "0.5", 0, false, "5", "2");
        row("3.5 dropped", "0.5", 0, false, "7", "3");
        row("12.5 gives 13", "1.25", 0, true, "10", "13");
        row("below half", "1.24", 0, true, "10", "12");
        row("never negative", "1", -10, true, "4", "0");
        row("negative dropped towards zero is 0", "-0.5", 0, false, "3", "0");
        row("negative multiplier plus addend", "-0.5", 3, true, "5", "1");
        row("negative multiplier dropped", "-0.5", 3, false, "5", "0");
        row("0.29 x 100 exact", "0.29", 0, false, "100", "29");
        row("0.57 x 100 exact", "0.57", 0, false, "100", "57");
        row("0.1 x 30 exact", "0.1", 0, false, "30", "3");
        row("addend only", "0", 7, true, "123", "7");
        row("blanks around source", "1", 0, true, " 7 ", "7");
        row("source not a number", "1", 0, true, "abc", "!");
        row("source with a sign", "1", 0, true, "-3", "!");
        row("source empty", "1", 0, true, "", "!");
        row("product overflows", "92233720368547758.07", 0, true, "2", "!");
        row("addend overflows", "1", 92233720368547759LL, true, "0", "!");
        row("rounding step overflows", "92233720368547758.07", 0, true, "1", "!");
        row("largest that fits", "92233720368547758.07", 0, false, "1", "92233720368547758");
    }
    void quantity()
    {
        QFETCH(QString, m);
        QFETCH(qint64, s);
        QFETCH(bool, nearest);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        const auto multiplier = ParseFormulaHundredths(m);
        QVERIFY(multiplier);
        QuantityFormula f{true, *multiplier, s,
                          nearest ? QuantityRounding::Nearest : QuantityRounding::DropFraction};
        QCOMPARE(orRefused(f.applyText(source)), expected);
        // Switched off, the source text stands as it is, whatever it holds.
        f.on = false;
        QCOMPARE(orRefused(f.applyText(source)), source);
    }

    void price_data()
    {
        QTest::addColumn<QString>("m");
        QTest::addColumn<QString>("s");
        QTest::addColumn<int>("rounding");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        constexpr int cent = int(PriceRounding::Cent);
        constexpr int whole = int(PriceRounding::Nearest);
        constexpr int drop = int(PriceRounding::DropFraction);
        const auto row = [](const char *name, const char *m, const char *s, int rounding,
                            const char *source, const char *expected) {
            QTest::newRow(name) << QString::fromLatin1(m) << QString::fromLatin1(s) << rounding
                                << QString::fromLatin1(source) << QString::fromLatin1(expected);
        };
        row("to the cent", "1.1", "0", cent, "9.9", "10.89");
        row("to the whole", "1.1", "0", whole, "9.9", "11");
        row("fraction dropped", "1.1", "0", drop, "9.9", "10");
        row("addend", "1", "0.5", cent, "12", "12.5");
        row("negative result is 0", "1", "-13.2", cent, "12", "0");
        row("negative dropped is 0 not -0", "1", "-1.99", drop, "1", "0");
        row("negative half cent is 0", "-0.5", "0", cent, "0.01", "0");
        row("half cent goes up", "0.5", "0", cent, "2.01", "1.01");
        row("half cent of an odd cent goes up", "0.5", "0", cent, "2.03", "1.02");
        row("below half a cent", "0.49", "0", cent, "2.01", "0.98");
        row("12.5 to the whole is 13", "1", "0", whole, "12.5", "13");
        row("2.5 to the whole is 3", "1", "0", whole, "2.5", "3");
        row("2.49 to the whole is 2", "1", "0", whole, "2.49", "2");
        row("0.29 x 100 exact", "100", "0", drop, "0.29", "29");
        row("0.1 x 3 exact", "3", "0", cent, "0.1", "0.3");
        row("0.1 + 0.2 exact", "1", "0.2", cent, "0.1", "0.3");
        row("1.15 x 100 exact", "1.15", "0", drop, "100", "115");
        row("shortest text", "1", "0", cent, "9.90", "9.9");
        row("whole text", "2", "-0.5", cent, "50.25", "100");
        row("zero", "0", "0", cent, "12", "0");
        row("source not a number", "1", "0", cent, "abc", "!");
        row("source with a sign", "1", "0", cent, "-1", "!");
        row("source exponent", "1", "0", cent, "1e2", "!");
        row("source locale comma", "1", "0", cent, "1,5", "!");
        row("product overflows", "1", "0", cent, "92233720368547758", "!");
        row("addend overflows", "1", "92233720368547758.07", cent, "0", "!");
        row("whole rounding overflows", "1", "0", whole, "922337203685477.58", "!");
    }
    void price()
    {
        QFETCH(QString, m);
        QFETCH(QString, s);
        QFETCH(int, rounding);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        const auto multiplier = ParseFormulaHundredths(m);
        const auto addend = ParseFormulaHundredths(s);
        QVERIFY(multiplier && addend);
        PriceFormula f{true, *multiplier, *addend, PriceRounding(rounding)};
        QCOMPARE(orRefused(f.applyText(source)), expected);
        f.on = false;
        QCOMPARE(orRefused(f.applyText(source)), source);
    }

    void storedRoundTrip()
    {
        const QSqlDatabase db = Database::connection();
        // A new database has neither row: the defaults, no warning.
        FormulaLoad load = LoadFormulaSettings(db);
        QVERIFY(load.warning.isEmpty());
        QCOMPARE(load.settings, FormulaSettings{});
        QCOMPARE(FormulaSettings::quantityText(load.settings.quantity),
                 QStringLiteral("0;1.00;0;1;0"));

        const FormulaSettings saved{QuantityFormula{true, -150, -7, QuantityRounding::DropFraction},
                                    PriceFormula{true, 5, -1999, PriceRounding::Nearest}};
        QVERIFY(SaveFormulaSettings(db, saved));
        const Settings settings(db);
        QCOMPARE(settings.text(Setting::QuantityFormula), QStringLiteral("1;-1.50;-7;0;1"));
        QCOMPARE(settings.text(Setting::PriceFormula), QStringLiteral("1;0.05;-19.99;0;1;0"));
        // Rows created on demand carry their descriptions.
        QCOMPARE(paraDesc(Setting::QuantityFormula.nm),
                 QStringLiteral("源数量启用;乘数;加数;取整;抹零"));
        QCOMPARE(paraDesc(Setting::PriceFormula.nm),
                 QStringLiteral("源价格启用;乘数;加数;无;取整;抹零"));
        load = LoadFormulaSettings(db);
        QVERIFY(load.warning.isEmpty());
        QCOMPARE(load.settings, saved);

        // Saving again updates the rows in place.
        FormulaSettings changed = saved;
        changed.price.rounding = PriceRounding::DropFraction;
        changed.quantity.on = false;
        QVERIFY(SaveFormulaSettings(db, changed));
        QCOMPARE(LoadFormulaSettings(db).settings, changed);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("select count(*) from _Parameter where NM in (30, 31)")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    void storedValues_data()
    {
        QTest::addColumn<QString>("quantity"); // null: no row
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("quantityOn");
        QTest::addColumn<bool>("priceOn");
        QTest::addColumn<bool>("warned");
        const QString on5 = QStringLiteral("1;1.5;2;1;0");
        const QString on6 = QStringLiteral("1;1.10;0.50;1;0;0");
        const auto row = [](const char *name, const QString &q, const QString &p, bool qOn,
                            bool pOn,
                            bool warned) { QTest::newRow(name) << q << p << qOn << pOn << warned; };
        const auto bad = [&](const char *name, const char *q, const char *p, bool qOn, bool pOn) {
            row(name, q ? QString::fromLatin1(q) : on5, p ? QString::fromLatin1(p) : on6, qOn, pOn,
                true);
        };
        row("both readable", on5, on6, true, true, false);
        row("creation values", QStringLiteral("0;1;0;1;0"), QStringLiteral("0;1;0;1;0;0"), false,
            false, false);
        row("price row missing", on5, QString(), true, false, false);
        bad("empty quantity", "", nullptr, false, true);
        bad("quantity too few fields", "1;1.5;2;1", nullptr, false, true);
        bad("quantity too many fields", "1;1.5;2;1;0;0", nullptr, false, true);
        bad("quantity addend with decimals", "1;1.5;0.5;1;0", nullptr, false, true);
        bad("quantity multiplier comma", "1;1,5;2;1;0", nullptr, false, true);
        bad("quantity two roundings", "1;1.5;2;1;1", nullptr, false, true);
        bad("quantity no rounding", "1;1.5;2;0;0", nullptr, false, true);
        bad("quantity flag 2", "2;1.5;2;1;0", nullptr, false, true);
        bad("quantity overflowing multiplier", "1;99999999999999999999;2;1;0", nullptr, false,
            true);
        bad("price too few fields", nullptr, "1;1.10;0.50;1;0", true, false);
        bad("price three decimals", nullptr, "1;1.101;0.50;1;0;0", true, false);
        bad("price expression", nullptr, "1;1.10;0.5+1;1;0;0", true, false);
        bad("price two roundings", nullptr, "1;1.10;0.50;1;1;0", true, false);
        bad("price blank flag", nullptr, "1;1.10;0.50; 1;0;0", true, false);
        bad("both broken", "x", "y", false, false);
    }
    void storedValues()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(bool, quantityOn);
        QFETCH(bool, priceOn);
        QFETCH(bool, warned);
        store(Setting::QuantityFormula.nm, quantity);
        store(Setting::PriceFormula.nm, price);
        const FormulaLoad load = LoadFormulaSettings(Database::connection());
        QCOMPARE(load.settings.quantity.on, quantityOn);
        QCOMPARE(load.settings.price.on, priceOn);
        // One message, however many rows are broken.
        QCOMPARE(load.warning, warned ? QString::fromUtf16(FormulaUnreadableMessage) : QString());
        // An unreadable formula loads as the defaults, switched off.
        if (warned && !quantityOn)
            QCOMPARE(load.settings.quantity, QuantityFormula{});
        if (warned && !priceOn)
            QCOMPARE(load.settings.price, PriceFormula{});
        if (quantityOn)
            QCOMPARE(load.settings.quantity,
                     (QuantityFormula{true, 150, 2, QuantityRounding::Nearest}));
        // The stored text is left as it was until the user saves.
        if (!quantity.isNull())
            QCOMPARE(Settings(Database::connection()).text(Setting::QuantityFormula), quantity);
    }
};

QTEST_GUILESS_MAIN(TestFormula)
#include "test_formula.moc"
