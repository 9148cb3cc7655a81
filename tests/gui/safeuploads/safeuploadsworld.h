#pragma once

// What the tests of the history window and of the guard questions share: three items in
// topsim and in TB_Object, the real main window over them, and the comparison rows the
// upload commands take.

#include "core/db/database.h"
#include "core/lists/listrow.h"
#include "core/shell/processstate.h"
#include "core/sync/uploadguards.h"
#include "core/target/comparison.h"
#include "dbtests.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/target/comparisonfilterbar.h"
#include "scriptedprompter.h"
#include "simdatafolder.h"
#include "simjobs.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "windowtests.h"
#include "worldbuilder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace sp::test {

inline const QString kNick = QStringLiteral("目标店");
inline const QString kSession = QStringLiteral("safe-session");
inline constexpr qint64 kFirstId = 7001;
inline constexpr int kItems = 3;

// One world per test function: every shop item at quantity 5 and price 20.00.
class SafeUploadsWorld
{
public:
    // Empty when it is ready, else why not.
    QString start()
    {
        WorldBuilder world;
        world.shop({kNick, QStringLiteral("target.taobao.com"), 0})
            .items(kNick, NumberedItems(kFirstId, kItems))
            .sellers({{kNick, QStringLiteral("pw"), kSession, QStringLiteral("item,usergrade")}});
        m_data = std::make_unique<SimDataFolder>();
        if (const QString why = m_data->start(world); !why.isEmpty())
            return why;
        for (int i = 0; i < kItems; ++i)
            if (!sim()->editItem(kFirstId + i,
                                 {{QStringLiteral("num"), 5}, {QStringLiteral("price"), 20}}))
                return QStringLiteral("topsim refused an item");
        keys.clear();
        // Each record paired with a supplier's item by its merchant code, so a rebuilt list
        // shows it; the supplier holds 1, 2 and 3.
        for (int i = 0; i < kItems; ++i) {
            exec(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, outer_id, "
                                "outer_id_sku, color, sku, num, price, approve_status, "
                                "sku_properties, oldcode, bcheck) values ('目标店', '商品 %1', "
                                "'%2', '', 'M%2', '', '', '', 5, 20, 'onsale', '', '', 1)")
                     .arg(i + 1)
                     .arg(kFirstId + i));
            keys.append(scalar(QStringLiteral("select max(Uniqid) from TB_Object")));
            exec(QStringLiteral("insert into TB_Source (title, nick, num_iid, sku_id, outer_id, "
                                "color, sku, outer_id_sku, oldcode, num, price, approve_status) "
                                "values ('源 %1', '供应商', '%2', '', 'M%3', '', '', '', '', %1, "
                                "20, 'onsale')")
                     .arg(i + 1)
                     .arg(100 + i)
                     .arg(kFirstId + i));
        }
        // Three items: the zero share trips from one row on here, as it would on a big shop.
        GuardSettings guards = LoadGuardSettings(Database::connection());
        guards.zeroShareMinRows = 1;
        if (!SaveGuardSettings(Database::connection(), guards))
            return QStringLiteral("the guard settings were not stored");
        processState().currentAccount.clear();
        processState().sessionKey.clear();
        window = std::make_unique<MainWindow>();
        if (!showSettled(window.get()))
            return QStringLiteral("the window did not settle");
        return {};
    }
    void stop()
    {
        window.reset();
        m_data.reset();
        processState().currentAccount.clear();
        processState().sessionKey.clear();
    }

    TopsimProcess *sim() const { return m_data->sim(); }
    QString filePath(const QString &name) const { return m_data->filePath(name); }
    ListModel *list() const { return window->objectArea()->comparisonList()->listModel(); }
    QAction *action(const char *name) const { return requireChild<QAction>(window.get(), name); }
    qint64 shopQuantity(int i) const
    {
        return sim()->item(kFirstId + i).value(QStringLiteral("num")).toInteger(-1);
    }
    QString shopPrice(int i) const
    {
        return sim()->item(kFirstId + i).value(QStringLiteral("price")).toString();
    }
    // What the login leaves: the session, the account and the commands it enables.
    void logIn()
    {
        processState().currentAccount = kNick;
        processState().sessionKey = kSession;
        // The account box names the rows a rebuilt list shows.
        QComboBox *users = window->toolbars()->users();
        users->clear();
        users->addItem(kNick);
        users->setCurrentIndex(0);
        for (const char *name : {"NUpload", "_Upload", "_updateprice"})
            action(name)->setEnabled(true);
    }
    // The comparison rows as a rebuilt list shows them: quantity 5 and price 20 in the shop,
    // `sources[i]` the quantity and `prices[i]` the price after the formula; `ticked` rows
    // ticked.
    void showRows(const QStringList &sources, const QStringList &prices, const QList<int> &ticked)
    {
        std::vector<ListRow> rows;
        for (int i = 0; i < kItems; ++i) {
            ListRow r;
            r.caption = kNick;
            r.subItems = QStringList(ComparisonList::kKey + 1, QString());
            r.setCell(ComparisonList::kTitle, QStringLiteral("商品 %1").arg(i + 1));
            r.setCell(ComparisonList::kNum, QStringLiteral("5"));
            r.setCell(ComparisonList::kSourceNum, sources.at(i));
            r.setCell(ComparisonList::kPrice, QStringLiteral("20"));
            r.setCell(ComparisonList::kSourcePrice, prices.at(i));
            r.setCell(ComparisonList::kNumIid, QString::number(kFirstId + i));
            r.setCell(ComparisonList::kKey, keys.at(i));
            r.checked = ticked.contains(i);
            rows.push_back(r);
        }
        list()->setRows(rows);
    }
    // The list shows every paired row, written or not.
    void showAllRows()
    {
        window->comparison()->filters()->modeButton(ComparisonMode::All)->click();
    }
    bool ticked(int i) const
    {
        const int row = list()->rowOfKey(ComparisonList::kKey, keys.at(i));
        return row >= 0 && list()->row(row).checked;
    }

    std::unique_ptr<MainWindow> window;
    QStringList keys; // Uniqid of the records of kFirstId + i

private:
    std::unique_ptr<SimDataFolder> m_data;
};

template <typename T> T *topLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            if (auto *t = qobject_cast<T *>(w))
                return t;
    return nullptr;
}

} // namespace sp::test
