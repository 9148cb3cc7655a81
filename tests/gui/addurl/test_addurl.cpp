#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/source/addressgroups.h"
#include "core/source/addresslines.h"
#include "core/source/pageharvestjob.h"
#include "gui/source/addurldialog.h"
#include "scriptedprompter.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace sp;
using sp::test::requireChild;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kHost = QStringLiteral("grid.taobao.com");
constexpr qint64 kFirstId = 800001;
constexpr int kItems = 50; // three result pages of 24

struct Widgets
{
    QComboBox *type = nullptr;
    QLineEdit *shop = nullptr;
    QLineEdit *keyword = nullptr;
    QPushButton *search = nullptr;
    QPlainTextEdit *url = nullptr;
    QPushButton *add = nullptr;
    QLabel *status = nullptr;
    QWidget *panel = nullptr;
    QPushButton *cancel2 = nullptr;
    QPlainTextEdit *debug = nullptr;
    bool found() const
    {
        return type && shop && keyword && search && url && add && status && panel && cancel2 &&
               debug;
    }
};

Widgets widgets(QWidget *d)
{
    Widgets w;
    QWidget *bar = requireChild<QWidget>(d, "_PanelSearch");
    w.type = requireChild<QComboBox>(bar, "_Type");
    w.shop = requireChild<QLineEdit>(bar, "_TaobaoURL");
    w.keyword = requireChild<QLineEdit>(bar, "_Keyword");
    w.search = requireChild<QPushButton>(bar, "_BtnSearch");
    w.url = requireChild<QPlainTextEdit>(d, "_URL");
    w.add = requireChild<QPushButton>(d, "_BtnAdd");
    w.status = requireChild<QLabel>(d, "_StatusBar");
    w.panel = requireChild<QWidget>(d, "_ProcessPanel");
    w.cancel2 = requireChild<QPushButton>(d, "_Cancel2");
    w.debug = requireChild<QPlainTextEdit>(d, "_Debug");
    return w;
}

qint64 defaultGroup(ListKind kind)
{
    return AddressGroups(Database::connection(), kind).idOf(QStringLiteral("默认组")).value_or(-1);
}

QStringList storedIds(ListKind kind)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("select num_iid from TB_URL where Tag = ? order by num_iid"));
    q.addBindValue(tagOf(kind));
    QStringList out;
    if (q.exec())
        while (q.next())
            out << q.value(0).toString();
    return out;
}

QStringList idRange(qint64 first, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::number(first + i);
    return out;
}

} // namespace

class AddUrlTest final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_world;
    QTemporaryDir m_data;
    TopsimProcess m_sim{m_world.path()};
    HarvestAddresses m_addr;
    ScriptedPrompter m_prompter;

    QString shopUrl() const { return m_sim.shopUrl(kHost); }
    QString pagePath() const
    {
        return QStringLiteral("/shop/") + kHost + QStringLiteral("/search.htm");
    }
    int pageCalls() const
    {
        int n = 0;
        for (const QJsonValue &v : m_sim.log())
            n += v.toObject().value(QStringLiteral("path")).toString() == pagePath();
        return n;
    }
    // A dialog of the source list, shown, with the shop filled in.
    std::unique_ptr<AddUrlDialog> openDialog(ListKind kind = ListKind::Source)
    {
        auto d = std::make_unique<AddUrlDialog>(Database::connection(), m_addr, m_prompter);
        d->prepare(kind, defaultGroup(kind), QStringLiteral("搜索添加宝贝链接(URL)-默认组"));
        d->show();
        return d;
    }

private slots:
    void initTestCase()
    {
        WorldBuilder w;
        w.shop({QStringLiteral("grid"), kHost, 0})
            .manyItems(QStringLiteral("grid"), kItems, kFirstId);
        QVERIFY(w.write(m_world.path()).isEmpty());
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        m_addr = HarvestAddresses::fromConfig(m_sim.appConfig(m_world.path()));
    }
    void init()
    {
        QVERIFY(m_sim.reset());
        const QString path = m_data.filePath(QStringLiteral("TBData/TBData.db"));
        QFile::remove(path);
        QVERIFY(Database::open(path).ok());
        m_prompter.clear();
    }
    void cleanup() { Database::close(); }

    // The whole way from the address list: search, every page, "Yes", rows stored, OK.
    void harvestAnsweredYesStoresAndClosesWithOk()
    {
        AddUrlDialog d(Database::connection(), m_addr, m_prompter);
        QString statusAtQuestion;
        bool started = false;
        QTimer::singleShot(0, this, [&] {
            const Widgets w = widgets(&d);
            if (!w.found()) {
                d.reject();
                return;
            }
            QCOMPARE(w.status->text(), QStringLiteral("共 0 项"));
            w.type->setCurrentIndex(0);
            w.shop->setText(QStringLiteral("  ") + shopUrl() + QStringLiteral("/ "));
            w.keyword->setText(QStringLiteral(" "));
            w.search->click();
            started = w.panel->isVisible();
            connect(d.job(), &PageHarvestJob::ended, &d,
                    [&statusAtQuestion, w] { statusAtQuestion = w.status->text(); });
        });
        m_prompter.answerYes();
        QVERIFY(d.run(ListKind::Source, defaultGroup(ListKind::Source),
                      QStringLiteral("搜索添加宝贝链接(URL)-默认组")));
        QVERIFY(started);
        QCOMPARE(d.windowTitle(), QStringLiteral("搜索添加宝贝链接(URL)-默认组"));
        QCOMPARE(m_prompter.texts(), QStringList{HarvestAskMessage(kItems)});
        QVERIFY(m_prompter.unexpected().isEmpty());
        QCOMPARE(statusAtQuestion, QStringLiteral("共 50 项"));
        QCOMPARE(storedIds(ListKind::Source), idRange(kFirstId, kItems));
        QVERIFY(storedIds(ListKind::Target).isEmpty());
        QCOMPARE(pageCalls(), 3);
        const Settings s(Database::connection());
        QCOMPARE(s.text(Setting::AddSourceShopAddress), shopUrl() + QStringLiteral("/"));
        QCOMPARE(s.text(Setting::AddSourceKeyword), QString());
        QCOMPARE(s.intValue(Setting::AddSourceShopType), std::optional<int>(0));
    }

    // "No" keeps the lines for editing; "添加至下载源" then stores what the box holds.
    void answeredNoKeepsTheLines()
    {
        auto d = openDialog(ListKind::Target);
        const Widgets w = widgets(d.get());
        if (!w.found())
            return;
        w.shop->setText(shopUrl());
        m_prompter.answerNo();
        w.search->click();
        QVERIFY(QTest::qWaitFor([&] { return !m_prompter.texts().isEmpty(); }, 20000));
        QVERIFY(d->isVisible());
        QVERIFY(!w.panel->isVisible());
        QCOMPARE(w.status->text(), QStringLiteral("共 50 项"));
        QVERIFY(storedIds(ListKind::Target).isEmpty());

        // The user keeps one line, adds one typed in capitals and one pasted from the
        // browser (https, other parameters around the id, a fragment).
        const QString typed =
            QStringLiteral("HTTP://") + m_addr.itemPageUrl.mid(7).toUpper() + QStringLiteral("999");
        const QString pasted = QStringLiteral("https://") +
                               m_addr.itemPageUrl.mid(7).replace(QStringLiteral("id="),
                                                                 QStringLiteral("spm=a1.2&id=")) +
                               QStringLiteral("998&ns=1#detail");
        w.url->setPlainText(w.url->toPlainText().section(QLatin1Char('\n'), 0, 0) +
                            QStringLiteral("\n") + typed + QStringLiteral("\n") + pasted +
                            QStringLiteral("\n"));
        QCOMPARE(w.status->text(), QStringLiteral("共 3 项"));
        m_prompter.answerYes();
        w.add->click();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("是否确认添加至下载源?"));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(
            storedIds(ListKind::Target),
            (QStringList{QString::number(kFirstId), QStringLiteral("998"), QStringLiteral("999")}));
        // Stored in the normal form.
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(QStringLiteral("select group_concat(detail_url, ' ') from (select "
                                      "detail_url from TB_URL where num_iid in ('998', '999') "
                                      "order by num_iid)")) &&
                q.next());
        QCOMPARE(q.value(0).toString(), m_addr.itemPageUrl + QStringLiteral("998 ") +
                                            m_addr.itemPageUrl + QStringLiteral("999"));
    }

    // A settings file that names shops to try (the sandbox's) has them shown beside the shop
    // address box; without one there is no such line.
    void demoShopsAreNamed()
    {
        QVERIFY(!openDialog()->findChild<QLabel *>(QStringLiteral("_ShopHint")));
        AppConfig config = appConfig();
        const AppConfig before = config;
        config.shopAddressHint = QStringLiteral("沙箱的演示店铺: 源店铺 ") + shopUrl();
        setAppConfig(config);
        auto d = openDialog();
        setAppConfig(before);
        const auto *hint = d->findChild<QLabel *>(QStringLiteral("_ShopHint"));
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), config.shopAddressHint);
        QCOMPARE(d->findChild<QLineEdit *>(QStringLiteral("_TaobaoURL"))->placeholderText(),
                 config.shopAddressHint);
    }

    // "添加至下载源" over lines that are no item addresses: listed, nothing asked or stored.
    void addingBadLinesListsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("listed"); // empty: the "enter an address" warning
        QTest::newRow("empty") << QStringLiteral(" \n \n") << QStringList();
        QTest::newRow("mixed") << QStringLiteral("abc\n%1123\n\n%112.5\n%2 7")
                               << QStringList{QStringLiteral("第 1 行:abc"),
                                              QStringLiteral("第 4 行:%112.5"),
                                              QStringLiteral("第 5 行:%2 7")};
    }
    void addingBadLinesListsThem()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, listed);
        text.replace(QStringLiteral("%1"), m_addr.itemPageUrl)
            .replace(QStringLiteral("%2"), m_addr.mallItemPageUrl);
        auto d = openDialog();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        const Widgets w = widgets(d.get());
        if (!w.found())
            return;
        w.url->setPlainText(text);
        w.add->click();
        QCOMPARE(m_prompter.entries().size(), 1);
        const ScriptedPrompter::Entry e = m_prompter.entries().first();
        QCOMPARE(e.icon, PromptIcon::Warning);
        QCOMPARE(e.caption, QStringLiteral("提示"));
        if (listed.isEmpty()) {
            QVERIFY(e.text.startsWith(QStringLiteral("请输入淘宝的宝贝链接地址.格式如:") +
                                      m_addr.itemPageUrl));
        } else {
            QVERIFY(e.text.startsWith(QStringLiteral("以下淘宝宝贝链接地址格式不正确")));
            QString tail;
            for (QString l : listed)
                tail += l.replace(QStringLiteral("%1"), m_addr.itemPageUrl)
                            .replace(QStringLiteral("%2"), m_addr.mallItemPageUrl) +
                        QStringLiteral("\n\n");
            QVERIFY2(e.text.endsWith(tail), qPrintable(e.text));
        }
        QCOMPARE(d->focusWidget(), w.url);
        QVERIFY(d->isVisible());
        QVERIFY(storedIds(ListKind::Source).isEmpty());
    }

    // Opened without a group of the list (none ticked, or a key of the other list): the lines
    // are not stored anywhere, the user is asked to choose a group and keeps them.
    void storingWithoutAGroupAsksForOne_data()
    {
        QTest::addColumn<bool>("otherList");
        QTest::newRow("no group") << false;
        QTest::newRow("group of the other list") << true;
    }
    void storingWithoutAGroupAsksForOne()
    {
        QFETCH(bool, otherList);
        auto d = openDialog();
        d->prepare(ListKind::Source, otherList ? defaultGroup(ListKind::Target) : 0,
                   QStringLiteral("搜索添加宝贝链接(URL)-"));
        const Widgets w = widgets(d.get());
        if (!w.found())
            return;
        const QString line = m_addr.itemPageUrl + QStringLiteral("5");
        w.url->setPlainText(line);
        m_prompter.answerYes();
        w.add->click();
        QCOMPARE(m_prompter.texts(),
                 (QStringList{QStringLiteral("是否确认添加至下载源?"), ChooseGroupMessage()}));
        QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Warning);
        QVERIFY(d->isVisible());
        QCOMPARE(w.url->toPlainText(), line);
        QVERIFY(storedIds(ListKind::Source).isEmpty());
        QVERIFY(storedIds(ListKind::Target).isEmpty());
    }

    // The shop fields are kept per list kind; a wrong address stores nothing.
    void settingsPerListKind()
    {
        QSqlQuery(Database::connection())
            .exec(QStringLiteral("delete from _Parameter where NM in (12, 20, 21, 22)"));
        auto d = openDialog(ListKind::Source);
        const Widgets w = widgets(d.get());
        if (!w.found())
            return;
        const Settings s(Database::connection());
        for (const IntSetting key : {Setting::AddSourceShopType, Setting::AddTargetShopType})
            QCOMPARE(s.exists(key), key.nm == Setting::AddSourceShopType.nm);

        w.type->setCurrentIndex(2);
        w.shop->setText(QStringLiteral(" shop.taobao.com "));
        w.keyword->setText(QStringLiteral(" 纯棉 "));
        w.search->click();
        QCOMPARE(m_prompter.texts(),
                 QStringList{
                     QStringLiteral("请输入正确的天猫商城店铺地址.(格式 http://xxxx.tmall.com)")});
        QCOMPARE(d->focusWidget(), w.shop);
        QCOMPARE(w.shop->selectedText(), w.shop->text());
        QVERIFY(!w.panel->isVisible());
        QCOMPARE(s.text(Setting::AddSourceShopAddress), QString());

        // No such shop: topsim's "not found" page is no result page.
        const QString missing = m_sim.shopUrl(QStringLiteral("nosuch.taobao.com"));
        w.shop->setText(QStringLiteral(" ") + missing + QStringLiteral(" "));
        w.type->setCurrentIndex(3);
        w.search->click();
        QVERIFY(QTest::qWaitFor([&] { return m_prompter.texts().size() == 2; }, 20000));
        QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Error);
        QCOMPARE(m_prompter.texts().last(), HarvestNetworkMessage());
        QCOMPARE(s.text(Setting::AddSourceShopAddress), missing);
        QCOMPARE(s.text(Setting::AddSourceKeyword), QStringLiteral("纯棉"));
        QCOMPARE(s.intValue(Setting::AddSourceShopType), std::optional<int>(3));

        d->prepare(ListKind::Target, defaultGroup(ListKind::Target), QStringLiteral("t"));
        for (const TextSetting key : {Setting::AddTargetShopAddress, Setting::AddTargetKeyword})
            QVERIFY(s.exists(key));
        QCOMPARE(s.intValue(Setting::AddTargetShopType), std::optional<int>(0));
        QCOMPARE(w.shop->text(), QString());
        QCOMPARE(w.keyword->text(), QString());
        QCOMPARE(w.type->currentIndex(), 0);

        // An index the box does not have reads as the first type.
        for (const QString &bad :
             {QStringLiteral("7"), QStringLiteral("x"), QStringLiteral("-1")}) {
            QVERIFY(QSqlQuery(Database::connection())
                        .exec(QStringLiteral("update _Parameter set ParaValue = '%1' where NM = 12")
                                  .arg(bad)));
            w.type->setCurrentIndex(4);
            d->prepare(ListKind::Source, defaultGroup(ListKind::Source), QStringLiteral("s"));
            QCOMPARE(w.type->currentIndex(), 0);
            QCOMPARE(w.shop->text(), missing);
            QCOMPARE(w.keyword->text(), QStringLiteral("纯棉"));
            QCOMPARE(w.status->text(), QStringLiteral("共 0 项"));
        }
    }

    // Closing the dialog or "取消" while a page is on its way: nothing is asked, shown or stored,
    // and the slow page is never read in.
    void endingMidRun_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("close the dialog") << true;
        QTest::newRow("取消 on the panel") << false;
    }
    void endingMidRun()
    {
        QFETCH(bool, close);
        QVERIFY(m_sim.injectDelay(pagePath(), 500, 2));
        auto d = openDialog();
        const Widgets w = widgets(d.get());
        if (!w.found())
            return;
        w.shop->setText(shopUrl());
        w.search->click();
        QVERIFY(w.panel->isVisible());
        auto *caption = requireChild<QLabel>(w.panel, "_ProcessCaption");
        if (!caption)
            return;
        QCOMPARE(caption->text(), QStringLiteral("正在搜索中..."));
        QVERIFY(
            QTest::qWaitFor([&] { return w.status->text() == QStringLiteral("共 24 项"); }, 20000));
        QTest::qWait(100); // page 2, asked for after the pacing, reaches topsim
        if (close)
            d->close();
        else
            w.cancel2->click();
        QVERIFY(!w.panel->isVisible());
        QVERIFY(!d->job()->isRunning());
        QCOMPARE(d->isVisible(), !close);
        QVERIFY(QTest::qWaitFor([&] { return pageCalls() == 2; }, 20000));
        QTest::qWait(50);
        QVERIFY(m_prompter.entries().isEmpty());
        QCOMPARE(w.status->text(), QStringLiteral("共 24 项"));
        QVERIFY(storedIds(ListKind::Source).isEmpty());
        if (close)
            QCOMPARE(d->result(), int(QDialog::Rejected));
    }

    // Ctrl+Alt+I shows the pane; while shown it gets every request and page.
    void debugPaneShowsRequestsAndPages()
    {
        auto d = openDialog();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        const Widgets w = widgets(d.get());
        if (!w.found())
            return;
        QVERIFY(!w.debug->isVisible());
        QTest::keyClick(d.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(w.debug->isVisible());
        w.type->setCurrentIndex(1); // the old layout reads nothing of this shop: zero found
        w.shop->setText(shopUrl());
        w.search->click();
        QVERIFY(QTest::qWaitFor([&] { return !m_prompter.texts().isEmpty(); }, 20000));
        QCOMPARE(m_prompter.texts(), QStringList{HarvestZeroMessage(ShopType::OldMarket)});
        const QString log = w.debug->toPlainText();
        QVERIFY(log.startsWith(shopUrl() + QStringLiteral("/?\npageNum=1&")));
        QVERIFY(log.contains(QStringLiteral("grid - 店内搜索")));
        QTest::keyClick(d.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!w.debug->isVisible());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AddUrlTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_addurl.moc"
