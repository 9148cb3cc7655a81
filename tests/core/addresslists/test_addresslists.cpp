/*
 * Tests the address-list layer against a fresh database. It covers group creation, renaming and
 * removal, stored ticked groups, list filters, row commands, merchant-code commands, the
 * effective-code SQL expression and an index. Each database test builds its own Fixture, which
 * opens the program's shared connection on a file in a temporary directory and closes it on
 * destruction. Rows are inserted and read back with plain SQL through addRow and column, so checks
 * look at stored state rather than at what the classes under test report. The data-driven slots
 * pair a _data slot, which declares columns and rows, with the slot of the same name that fetches
 * them.
 */
#include "core/db/catalogue.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/source/addressgroups.h"
#include "core/source/addresslist.h"
#include "core/source/merchantcodes.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;

namespace {

// Destruction order matters: the destructor body closes the shared connection before the member
// dir is destroyed and removes the directory holding the database file.
struct Fixture
{
    QTemporaryDir dir;
    // Tests must QVERIFY this before touching the database; nothing else stops them from running
    // on a failed open.
    bool ok = false;
    Fixture()
    {
        // The TBData folder is not created here. The tests only go on when open reports success
        // for this path.
        const auto r = Database::open(dir.filePath(QStringLiteral("TBData/TBData.db")));
        ok = r.ok();
    }
    ~Fixture() { Database::close(); }
    // Returns the shared connection from Database, not one owned by the fixture, so only one
    // Fixture can be live at a time.
    QSqlDatabase db() const { return Database::connection(); }
};

qint64 groupId(ListKind kind, const QString &name)
{
    // An unknown name yields -1, which addRow then writes as the group key without any check.
    return AddressGroups(Database::connection(), kind).idOf(name).value_or(-1);
}

// A text argument that is NULL when given as nullptr or a null QString.
struct Text
{
    QString v;
    // nullptr gives a null QString, distinct from an empty one, so addRow can store SQL NULL. Any
    // other pointer is read as UTF-8 so Chinese literals keep their characters.
    Text(const char *s) : v(s ? QString::fromUtf8(s) : QString()) {}
    Text(const QString &s) : v(s) {}
};

// Inserts one address; NULL texts stay NULL in the row.
qint64 addRow(ListKind kind, qint64 group, const Text &outerIdText, const Text &outerId2Text,
              const Text &titleText, const QString &numIid = QStringLiteral("1"))
{
    const QString &outerId = outerIdText.v;
    const QString &outerId2 = outerId2Text.v;
    const QString &title = titleText.v;
    QSqlQuery q(Database::connection());
    // bCheck is always written as 0, approve_status as 'onsale' and nick as 'n'. num_iid defaults
    // to "1", so most rows share it.
    q.prepare(QStringLiteral("insert into TB_URL (Tag, uGroup, bCheck, outer_id, outer_id2, "
                             "num_iid, title, detail_url, approve_status, nick) "
                             "values (?, ?, 0, ?, ?, ?, ?, ?, 'onsale', 'n')"));
    q.addBindValue(tagOf(kind));
    q.addBindValue(group);
    // isNull, not isEmpty, picks NULL. An empty string is stored as '', which the effective-code
    // cases "empty custom" and "NULL custom" rely on.
    q.addBindValue(outerId.isNull() ? QVariant() : QVariant(outerId));
    q.addBindValue(outerId2.isNull() ? QVariant() : QVariant(outerId2));
    q.addBindValue(numIid);
    q.addBindValue(title.isNull() ? QVariant() : QVariant(title));
    // detail_url is the fixed prefix followed by numIid, so rows using the default num_iid share
    // one address.
    q.addBindValue(QString(QStringLiteral("http://item/") + numIid));
    // A failed insert only warns. lastInsertId is then invalid and toLongLong gives 0, so later
    // column reads find no row.
    if (!q.exec())
        qWarning() << q.lastError().text();
    return q.lastInsertId().toLongLong();
}

QString column(qint64 id, const char *name)
{
    QSqlQuery q(Database::connection());
    // The column name is spliced into the SQL text, so name must be a real column. NULL reads back
    // as "<NULL>" and an absent row as "<missing>", letting tests tell a deleted row from a NULL
    // value.
    q.prepare(QStringLiteral("select coalesce(%1, '<NULL>') from TB_URL where Uniqid = ?")
                  .arg(QLatin1String(name)));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return QStringLiteral("<missing>");
    return q.value(0).toString();
}

QStringList titles(const std::vector<AddressRow> &rows)
{
    QStringList out;
    for (const AddressRow &r : rows)
        out << r.title;
    // Sorting makes comparisons independent of the order rows() returns.
    out.sort();
    return out;
}

} // namespace

// Q_OBJECT in a .cpp file needs the generated moc file included at the end for the slots to be
// found.
class TestAddressLists : public QObject
{
    Q_OBJECT

private slots:
    // Expected rule: a trimmed non-empty outer_id2 wins. Otherwise the trimmed outer_id is shown.
    // An outer_id2 of "null" in any case, padded or not, shows nothing even when outer_id is set.
    void displayCode_data()
    {
        QTest::addColumn<QString>("outerId");
        QTest::addColumn<QString>("outerId2");
        QTest::addColumn<QString>("shown");
        QTest::newRow("custom wins") << "A1"
                                     << " C9 "
                                     << "C9";
        QTest::newRow("empty custom") << " A1 "
                                      << ""
                                      << "A1";
        QTest::newRow("blank custom") << "A1"
                                      << "  "
                                      << "A1";
        QTest::newRow("null marker") << "A1"
                                     << "null"
                                     << "";
        QTest::newRow("marker any case") << "A1"
                                         << " NuLL "
                                         << "";
        QTest::newRow("NULL columns") << QString() << QString() << "";
    }
    void displayCode()
    {
        QFETCH(QString, outerId);
        QFETCH(QString, outerId2);
        QFETCH(QString, shown);
        QCOMPARE(DisplayMerchantCode(outerId, outerId2), shown);
    }

    // Expected rule: the code is the run of code-like characters, which may include inner
    // separators and spaces. Chinese text ends the run, and a trailing hyphen alone is no code. In
    // "ＡB12" the full-width first letter is not part of the run, so only "B12" is kept.
    void autoProcessOuterId_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("code");
        QTest::newRow("code at the end") << "夏季连衣裙 AB-123"
                                         << "AB-123";
        QTest::newRow("code before Chinese") << "AB123夏季新款"
                                             << "AB123";
        QTest::newRow("Chinese then hyphen") << "夏季连衣裙-"
                                             << "";
        QTest::newRow("no code-like character") << "夏季连衣裙"
                                                << "";
        QTest::newRow("empty") << ""
                               << "";
        // 長 is E9 4C in GBK: a byte scan would take its trail byte for the letter L.
        QTest::newRow("trail byte is no letter") << "長AB12"
                                                 << "AB12";
        QTest::newRow("code of separators inside") << "款 X_1/2 B"
                                                   << "X_1/2 B";
        QTest::newRow("full-width digits end it") << "ＡB12"
                                                  << "B12";
    }
    void autoProcessOuterId()
    {
        QFETCH(QString, title);
        QFETCH(QString, code);
        // The result is trimmed before comparing, so a space kept before "AB-123" in the first row
        // does not matter.
        QCOMPARE(AutoProcessOuter_ID(title).trimmed(), code);
    }

    void groupsCreateRenameRemove()
    {
        Fixture f;
        QVERIFY(f.ok);
        AddressGroups source(f.db(), ListKind::Source);
        AddressGroups target(f.db(), ListKind::Target);

        struct Case
        {
            const char *name;
            bool ok;
            QString message;
        };
        // The test expects 256 characters to be refused and 255 accepted. The limit is therefore
        // counted in characters: 255 of these are 765 bytes, which would fail a 255-byte limit.
        const QString longName(256, QChar(0x590F)); // 256 characters, 768 bytes in UTF-8
        // Names are trimmed before storing and checking, so the padded first name makes the second
        // a clash. The default group already exists in a new database, so its name clashes too.
        const std::vector<Case> creates = {
            {"  夏季  ", true, QStringLiteral("新建组完成,请确认.")},
            {"夏季", false, QStringLiteral("\"夏季\"该组已存在,请重新输入组名.")},
            {"   ", false, QStringLiteral("新建失败,组名不能为空.")},
            {"a,b", false, QStringLiteral("组名不能包含逗号(,),请重新输入组名.")},
            {"默认组", false, QStringLiteral("\"默认组\"该组已存在,请重新输入组名.")},
        };
        for (const Case &c : creates) {
            const ListResult r = source.create(QString::fromUtf8(c.name));
            QCOMPARE(r.ok, c.ok);
            QCOMPARE(r.message, c.message);
        }
        QVERIFY(!source.create(longName).ok);
        QVERIFY(source.create(longName.left(255)).ok);
        // The same name may exist in the other kind.
        QVERIFY(target.create(QStringLiteral("夏季")).ok);
        QVERIFY(source.idOf(QStringLiteral("夏季")).has_value());
        // Each kind gets its own key for the same name.
        QVERIFY(*source.idOf(QStringLiteral("夏季")) != *target.idOf(QStringLiteral("夏季")));

        // Renames: a case-only change is no clash, a clash with another group is.
        QVERIFY(source.create(QStringLiteral("abc")).ok);
        // A change of letter case only is accepted as a rename, not reported as a clash with the
        // group itself.
        ListResult r = source.rename(QStringLiteral("abc"), QStringLiteral("ABC"));
        QVERIFY(r.ok);
        QCOMPARE(r.message, QStringLiteral("修改组名完成,请确认."));
        QVERIFY(source.idOf(QStringLiteral("ABC")).has_value());
        // The new name is trimmed before the clash check, so " 夏季 " clashes with the existing
        // group.
        r = source.rename(QStringLiteral("ABC"), QStringLiteral(" 夏季 "));
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("\"夏季\"该组已存在,请重新输入组名."));
        // A null QString counts as empty; only the message is checked here.
        r = source.rename(QStringLiteral("ABC"), QString());
        QCOMPARE(r.message, QStringLiteral("修改失败,组名不能为空."));
        // Renaming to the identical name succeeds with an empty message, unlike a real rename.
        r = source.rename(QStringLiteral("ABC"), QStringLiteral("ABC"));
        QVERIFY(r.ok);
        QVERIFY(r.message.isEmpty());
        QVERIFY(!source.rename(QStringLiteral("ABC"), QStringLiteral("x,y")).ok);

        // Removing a group removes its addresses first, and only of its own kind.
        const qint64 summer = *source.idOf(QStringLiteral("夏季"));
        // One row stays in the default source group, one goes into the group being removed, and
        // one sits in the target group of the same name.
        const qint64 kept =
            addRow(ListKind::Source, groupId(ListKind::Source, QStringLiteral("默认组")),
                   QStringLiteral("K"), QString(), QStringLiteral("keep"));
        const qint64 gone = addRow(ListKind::Source, summer, QStringLiteral("G"), QString(),
                                   QStringLiteral("gone"));
        const qint64 other = addRow(ListKind::Target, *target.idOf(QStringLiteral("夏季")),
                                    QStringLiteral("T"), QString(), QStringLiteral("other"));
        r = source.remove({QStringLiteral("夏季")});
        QVERIFY(r.ok);
        QCOMPARE(r.message, QStringLiteral("删除组完成,请确认."));
        // "<missing>" rather than "<NULL>" shows the row was deleted, not merely unlinked.
        QCOMPARE(column(gone, "title"), QStringLiteral("<missing>"));
        QCOMPARE(column(kept, "title"), QStringLiteral("keep"));
        QCOMPARE(column(other, "title"), QStringLiteral("other"));
        QVERIFY(!source.idOf(QStringLiteral("夏季")).has_value());
        QVERIFY(target.idOf(QStringLiteral("夏季")).has_value());
        // An empty selection yields a prompt message; its ok flag is not checked.
        QCOMPARE(source.remove({}).message, QStringLiteral("请选择组."));
    }

    void tickedGroupsAreStoredPerKind()
    {
        Fixture f;
        QVERIFY(f.ok);
        AddressGroups source(f.db(), ListKind::Source);
        QVERIFY(source.create(QStringLiteral("甲")).ok);
        QVERIFY(source.create(QStringLiteral("乙")).ok);
        // Names are stored in the order given, joined by commas, not sorted.
        QVERIFY(source.storeTicked({QStringLiteral("乙"), QStringLiteral("甲")}));
        const Settings settings(f.db());
        QCOMPARE(settings.text(Setting::SourceGroups), QStringLiteral("乙,甲"));
        // The target setting is untouched by source calls and reads the default group name in a
        // new database.
        QCOMPARE(settings.text(Setting::TargetGroups), QStringLiteral("默认组"));

        // A stored name that no longer names a group is dropped, and the setting with it.
        QVERIFY(source.remove({QStringLiteral("乙")}).ok);
        // restoreTicked drops the removed name and also rewrites the stored setting, as the next
        // check shows.
        QCOMPARE(source.restoreTicked(), QStringList{QStringLiteral("甲")});
        QCOMPARE(settings.text(Setting::SourceGroups), QStringLiteral("甲"));

        // The box text is limited to 255 characters, counted as characters.
        const QString name200(200, QChar(0x4E59));
        const QString name54(54, QChar(0x4E19));
        // 200 characters, one comma and 54 characters make exactly 255; one more character makes
        // 256 and is refused.
        QVERIFY(AddressGroups::canTick({name200}, name54));                     // 200 + 1 + 54
        QVERIFY(!AddressGroups::canTick({name200}, name54 + QLatin1Char('x'))); // 256
        // A refused store leaves the previous setting as it was.
        QVERIFY(!source.storeTicked({name200, name54 + QLatin1Char('x')}));
        QCOMPARE(settings.text(Setting::SourceGroups), QStringLiteral("甲"));
    }

    void listFilters()
    {
        Fixture f;
        QVERIFY(f.ok);
        AddressGroups groups(f.db(), ListKind::Source);
        QVERIFY(groups.create(QStringLiteral("二组")).ok);
        const qint64 g1 = groupId(ListKind::Source, QStringLiteral("默认组"));
        const qint64 g2 = groupId(ListKind::Source, QStringLiteral("二组"));
        const qint64 t1 = groupId(ListKind::Target, QStringLiteral("默认组"));
        // The titles carry a literal percent sign and underscore so the keyword cases can show
        // they are not treated as LIKE wildcards.
        addRow(ListKind::Source, g1, QStringLiteral("A1"), QString(), QStringLiteral("百分100%"));
        addRow(ListKind::Source, g1, QStringLiteral("A2"), QStringLiteral("null"),
               QStringLiteral("下划a_b"));
        addRow(ListKind::Source, g2, QString(), QString(), QStringLiteral("空码"));
        addRow(ListKind::Source, g2, QStringLiteral("A4"), QStringLiteral("C4"),
               QStringLiteral("普通axb"));
        // A row under a key that is no group of its kind never shows.
        addRow(ListKind::Source, t1, QStringLiteral("A5"), QString(), QStringLiteral("错组"));
        // Target rows give the cross-list filter codes to compare against: C4, the marker "null"
        // and D5.
        addRow(ListKind::Target, t1, QStringLiteral("C4"), QString(), QStringLiteral("目标"));
        addRow(ListKind::Target, t1, QStringLiteral("x"), QStringLiteral("null"),
               QStringLiteral("目标2"));
        // Its code is NULL: the cross-list filter must still see the other rows.
        addRow(ListKind::Target, t1, nullptr, nullptr, QStringLiteral("目标3"));
        // Codes match across the lists without regard to letter case.
        addRow(ListKind::Source, g1, QStringLiteral("d5"), QString(), QStringLiteral("小写码"));
        addRow(ListKind::Target, t1, QStringLiteral("D5"), QString(), QStringLiteral("目标4"));

        const AddressList list(f.db(), ListKind::Source);
        // Six source rows exist, the wrong-group row included. total counts rows of the kind only,
        // while the unfiltered rows() call below returns five.
        QCOMPARE(list.total(), 6);
        struct Case
        {
            const char *name;
            AddressFilter filter;
            std::vector<const char *> titles;
        };
        // Each filter lists group names, then a keyword, then the flag for rows missing in the
        // other list. "%" matching only one title shows it is literal; as a wildcard it would
        // match all five. In the last case A4's C4 and d5 find target codes C4 and D5, so only two
        // rows remain.
        const std::vector<Case> cases = {
            {"everything", {}, {"下划a_b", "小写码", "普通axb", "百分100%", "空码"}},
            {"one group", {{QStringLiteral("二组")}, {}, false}, {"普通axb", "空码"}},
            {"percent is literal", {{}, QStringLiteral("100%"), false}, {"百分100%"}},
            {"percent alone", {{}, QStringLiteral("%"), false}, {"百分100%"}},
            {"underscore is literal", {{}, QStringLiteral("a_b"), false}, {"下划a_b"}},
            {"keyword in codes", {{}, QStringLiteral("c4"), false}, {"普通axb"}},
            {"keyword over NULL", {{}, QStringLiteral("空"), false}, {"空码"}},
            // C4 is a code of the target list; the source row with "null" compares the text
            // "null", which the target list holds as a custom code.
            {"missing in other", {{}, {}, true}, {"百分100%", "空码"}},
        };
        for (const Case &c : cases) {
            QString error;
            const auto rows = list.rows(c.filter, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QStringList want;
            for (const char *t : c.titles)
                want << QString::fromUtf8(t);
            want.sort();
            QVERIFY2(titles(rows) == want, c.name);
        }
        const auto all = list.rows({});
        for (const AddressRow &r : all) {
            // A custom code of "null" is shown as an empty code, as in displayCode.
            if (r.title == QLatin1String("下划a_b"))
                QCOMPARE(r.code, QString());
            if (r.title == QLatin1String("普通axb")) {
                QCOMPARE(r.code, QStringLiteral("C4"));
                // The stored 'onsale' is shown as mapped display text, not as the raw value.
                QCOMPARE(r.status, QStringLiteral("销售中"));
            }
        }
        QCOMPARE(AddressList::totalText(5, 4), QStringLiteral(" 共 5 项  ,  当前显示4 项"));
    }

    void rowCommands()
    {
        Fixture f;
        QVERIFY(f.ok);
        const qint64 g1 = groupId(ListKind::Source, QStringLiteral("默认组"));
        const qint64 t1 = groupId(ListKind::Target, QStringLiteral("默认组"));
        QVERIFY(AddressGroups(f.db(), ListKind::Source).create(QStringLiteral("二组")).ok);
        const qint64 g2 = groupId(ListKind::Source, QStringLiteral("二组"));
        const qint64 a = addRow(ListKind::Source, g1, QStringLiteral("A"), QString(), "a");
        const qint64 b = addRow(ListKind::Source, g1, QStringLiteral("B"), QString(), "b");
        const qint64 c = addRow(ListKind::Source, g1, QStringLiteral("C"), QString(), "c");
        const AddressList list(f.db(), ListKind::Source);

        // Only a and b are listed. c keeps the 0 written by addRow, so the three values read
        // "100".
        ListResult r = list.saveChecks({{a, true}, {b, false}});
        QVERIFY(r.ok);
        QCOMPARE(r.message, QStringLiteral("保存配置下载源完成,请确认"));
        QCOMPARE(column(a, "bCheck") + column(b, "bCheck") + column(c, "bCheck"),
                 QStringLiteral("100"));

        // A key that is no group of the list's own kind is refused, and the rows keep their group.
        r = list.moveToGroup({a, b}, t1);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("请选择组."));
        QCOMPARE(column(a, "uGroup"), QString::number(g1));
        r = list.moveToGroup({a, b}, g2);
        QVERIFY(r.ok);
        QCOMPARE(r.message, QStringLiteral("完成移动到组,共移动 2 项，请确认."));
        QCOMPARE(column(b, "uGroup"), QString::number(g2));
        QCOMPARE(list.moveToGroup({}, g2).message, QStringLiteral("请选择要移动到组的项"));

        // The target list cannot delete a source row by its key.
        QVERIFY(AddressList(f.db(), ListKind::Target).deleteRows({c}).ok);
        QCOMPARE(column(c, "title"), QStringLiteral("c"));
        r = list.deleteRows({a, c});
        QVERIFY(r.ok);
        // changed counts deleted rows; only b remains, so total is 1.
        QCOMPARE(r.changed, 2);
        QCOMPARE(list.total(), 1);
        // A single item is named by the given address; more items are named by count.
        QCOMPARE(AddressList::deleteQuestion(1, QStringLiteral("http://x")),
                 QStringLiteral("是否要删除: http://x"));
        QCOMPARE(AddressList::deleteQuestion(3, {}), QStringLiteral("是否要删除选中的 3 个项?"));
    }

    void merchantCodeCommands()
    {
        Fixture f;
        QVERIFY(f.ok);
        const qint64 g = groupId(ListKind::Source, QStringLiteral("默认组"));
        const qint64 t = groupId(ListKind::Target, QStringLiteral("默认组"));
        // addRow's pointer form is used here, so every one of these codes is stored as text and
        // none is NULL.
        const qint64 s1 = addRow(ListKind::Source, g, "S1", " SRC1 ", "同名");
        const qint64 s2 = addRow(ListKind::Source, g, "S2", "NULL", "夏季 AB-123");
        const qint64 t1 = addRow(ListKind::Target, t, "T1", "old1", "同名");
        const qint64 t2 = addRow(ListKind::Target, t, "T2", "old2", "无此标题");
        const qint64 t3 = addRow(ListKind::Target, t, "T3", "old3", QString());
        const MerchantCodes source(f.db(), ListKind::Source);
        const MerchantCodes target(f.db(), ListKind::Target);

        // From source titles: an unmatched row (NULL title included) keeps its code.
        ListResult r = target.fromSourceTitles({t1, t2, t3});
        QVERIFY(r.ok);
        QCOMPARE(r.changed, 1);
        QCOMPARE(r.left, 2);
        QVERIFY(r.message.contains(QStringLiteral("2 项")));
        QCOMPARE(column(t1, "outer_id2"), QStringLiteral("SRC1"));
        QCOMPARE(column(t2, "outer_id2"), QStringLiteral("old2"));
        QCOMPARE(column(t3, "outer_id2"), QStringLiteral("old3"));

        // Custom codes are unique within the kind; "null" in any case is no code.
        struct Case
        {
            const MerchantCodes *codes;
            qint64 id;
            const char *entry;
            bool ok;
            QString message;
        };
        // Entries are trimmed and compared without letter case within one kind, and the message
        // quotes the entry as typed. Here " SRC1 " and "src1" clash with t1's code copied above,
        // while t1 may take its own code again.
        const std::vector<Case> customs = {
            {&target, t2, "  ", false, QStringLiteral("自定义商家编码不能为空,请重新输入.")},
            {&target, t2, " SRC1 ", false,
             QStringLiteral("自定义商家编码失败,原因:\"SRC1\"商家编码已存在.")},
            {&target, t2, "src1", false, // letter case does not make a code new
             QStringLiteral("自定义商家编码失败,原因:\"src1\"商家编码已存在.")},
            {&target, t1, "SRC1", true, {}}, // its own code
            {&source, s1, "old2", true, {}}, // the other kind's code
            {&target, t3, "null", true, {}}, // the marker is never a clash
            {&source, s1, "NULL", true, {}}, // s2 holds "NULL": still no clash
        };
        for (const Case &c : customs) {
            const ListResult cr = c.codes->setCustom(c.id, QString::fromUtf8(c.entry));
            QVERIFY2(cr.ok == c.ok, c.entry);
            QCOMPARE(cr.message, c.message);
        }
        // The last accepted entry for s1 was "NULL". The test expects it stored as that text in
        // both columns, not as SQL NULL, which column would show as "<NULL>".
        QCOMPARE(column(s1, "outer_id") + QLatin1Char('/') + column(s1, "outer_id2"),
                 QStringLiteral("NULL/NULL"));

        // Generated codes come from the row key.
        QVERIFY(source.generate({s1, s2}).ok);
        // "VD" plus the key padded with zeros to 10 digits, for example key 2 gives
        // "VD0000000002", always 12 characters while the key has at most 10 digits.
        QCOMPARE(column(s2, "outer_id2"), QStringLiteral("VD%1").arg(s2, 10, 10, QLatin1Char('0')));
        QCOMPARE(column(s2, "outer_id2").size(), 12);
        // An empty selection yields a prompt message.
        QCOMPARE(source.generate({}).message, QStringLiteral("请选择项"));

        // Codes cut from titles are written also when empty.
        std::vector<std::pair<qint64, QString>> cut;
        // Pairs come back in the order of the keys given, s2 first. s1's title holds no code, so
        // an empty string replaces its generated code.
        QVERIFY(source.cutFromTitles({s2, s1}, &cut).ok);
        QCOMPARE(cut.size(), size_t(2));
        QCOMPARE(cut[0].second, QStringLiteral("AB-123"));
        QCOMPARE(cut[1].second, QString());
        // Reading "" rather than "<NULL>" shows the empty code is stored as text.
        QCOMPARE(column(s1, "outer_id2"), QString());
        QCOMPARE(column(s2, "outer_id2"), QStringLiteral("AB-123"));

        QVERIFY(target.setNone({t1, t2}).ok);
        // setNone writes the lowercase marker into outer_id2.
        QCOMPARE(column(t2, "outer_id2"), QStringLiteral("null"));
        QVERIFY(target.clear({t1}).ok);
        // Both columns read as empty text, not "<NULL>", so clear writes '' to each.
        QCOMPARE(column(t1, "outer_id") + column(t1, "outer_id2"), QString());
        QCOMPARE(target.clear({}).message, QStringLiteral("请选择要清除的项"));
        QCOMPARE(MerchantCodes::clearQuestion(2, {}),
                 QStringLiteral("是否要对选中的 2 个项进行 \"清除商家编码\" 操作?"));
    }

    // Expected rule: a non-empty outer_id2 wins, otherwise outer_id is used, and the result is
    // never NULL. Unlike the display rule, the marker "Null" is kept as a code.
    void effectiveCodeSqlMatchesTheCrossListRule_data()
    {
        QTest::addColumn<QString>("outerId");
        QTest::addColumn<QString>("outerId2");
        QTest::addColumn<QString>("code");
        QTest::newRow("custom") << "A"
                                << "B"
                                << "B";
        QTest::newRow("empty custom") << "A"
                                      << ""
                                      << "A";
        QTest::newRow("NULL custom") << "A" << QString() << "A";
        QTest::newRow("marker kept") << "A"
                                     << "Null"
                                     << "Null";
        QTest::newRow("both NULL") << QString() << QString() << "";
    }
    void effectiveCodeSqlMatchesTheCrossListRule()
    {
        QFETCH(QString, outerId);
        QFETCH(QString, outerId2);
        QFETCH(QString, code);
        Fixture f;
        QVERIFY(f.ok);
        // Group key 1 is written without checking it names a group; the query below selects by key
        // only.
        const qint64 id = addRow(ListKind::Source, 1, outerId, outerId2, QStringLiteral("t"));
        QSqlQuery q(f.db());
        // EffectiveCodeSql is spliced in as a select expression, so it must be valid SQL over
        // TB_URL's columns.
        QVERIFY(q.exec(QStringLiteral("select %1 from TB_URL where Uniqid = %2")
                           .arg(EffectiveCodeSql(), QString::number(id))));
        QVERIFY(q.next());
        // Without this check a NULL would compare equal to the empty expected text after toString.
        QVERIFY(!q.value(0).isNull());
        QCOMPARE(q.value(0).toString(), code);
    }

    void addressIndexComesOnce()
    {
        Fixture f;
        QVERIFY(f.ok);
        QVERIFY(IndexExists(f.db(), QStringLiteral("IX_URL_01")));
        QSqlQuery q(f.db());
        // SQLite's query plan output carries its detail text in column 3. The check requires the
        // lookup on Tag and num_iid to name IX_URL_01.
        QVERIFY(q.exec(QStringLiteral("explain query plan select * from TB_URL "
                                      "where Tag = 1 and num_iid = '5'")));
        QString plan;
        while (q.next())
            plan += q.value(3).toString();
        QVERIFY2(plan.contains(QStringLiteral("IX_URL_01")), qPrintable(plan));
    }
};

// The test runs under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestAddressLists)
#include "test_addresslists.moc"
