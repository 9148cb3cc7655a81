#include "core/db/schema.h"

#include "core/db/catalogue.h"
#include "core/db/runhistorytables.h"
#include "core/db/settings.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <functional>

namespace sp {

namespace {

using Check = std::function<bool(const QSqlDatabase &)>;

// One idempotent change: applied only when `needed` says its object is missing.
struct Step
{
    Check needed;
    QStringList statements;
};

// Text columns compare without regard to case, as the joins and groupings expect.
QString text(int width)
{
    return QStringLiteral("nvarchar(%1) collate nocase").arg(width);
}

QString textNotNull(int width)
{
    return text(width) + QStringLiteral(" not null default ''");
}

const QString kIdentity = QStringLiteral("Uniqid integer primary key autoincrement");

Check tableMissing(const QString &table)
{
    return [table](const QSqlDatabase &db) { return !TableExists(db, table); };
}

Check columnMissing(const QString &table, const QString &column)
{
    return [table, column](const QSqlDatabase &db) { return !ColumnExists(db, table, column); };
}

Check indexMissing(const QString &index)
{
    return [index](const QSqlDatabase &db) { return !IndexExists(db, index); };
}

Step addColumn(const QString &table, const QString &column, const QString &type)
{
    return {columnMissing(table, column),
            {QStringLiteral("alter table %1 add column %2 %3").arg(table, column, type)}};
}

QString stockTableSql(const QString &name)
{
    return QStringLiteral("create table %1 (outer_id %2, color %3, sku %3, outer_id_sku %2, "
                          "num int not null default 0, %4)")
        .arg(name, textNotNull(128), textNotNull(256), kIdentity);
}

QString keyListTableSql(const QString &name)
{
    return QStringLiteral("create table %1 (PKValue %2)").arg(name, textNotNull(128));
}

SchemaResult applyInTransaction(const QSqlDatabase &constDb, const QStringList &statements)
{
    QSqlDatabase db = constDb;
    if (!db.transaction())
        return {false, db.lastError().text()};
    QSqlQuery q(db);
    for (const QString &sql : statements) {
        if (!q.exec(sql)) {
            const QString error = q.lastError().text() + QStringLiteral("\r\n") + sql;
            db.rollback();
            return {false, error};
        }
    }
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        return {false, error};
    }
    return {};
}

// What the comparison list needs: an index for every join and filter its plans search, and
// the codes an older release left NULL (which never pair) read back as empty.
void AppendComparisonSteps(std::vector<Step> &steps)
{
    const QList<IndexDef> indexes = {
        {QStringLiteral("IX_Object_10"), QStringLiteral("TB_Object"), QStringLiteral("UserID")},
        {QStringLiteral("IX_Source_Price_01"), QStringLiteral("TB_Source_Price"),
         QStringLiteral("outer_id")},
        // The stock list's rows are narrow: with the quantity in them its indexes answer a
        // join alone, so the planner never prefers building a throwaway index of the table.
        {QStringLiteral("IX_Source_Stock_01"), QStringLiteral("TB_Source_Stock"),
         QStringLiteral("outer_id, color, sku, outer_id_sku, num")},
        {QStringLiteral("IX_Source_Stock_02"), QStringLiteral("TB_Source_Stock"),
         QStringLiteral("outer_id_sku, num")},
        {QStringLiteral("IX_Source_Stock_03"), QStringLiteral("TB_Source_Stock"),
         QStringLiteral("outer_id, outer_id_sku, color, sku, num")},
        {QStringLiteral("IX_Source_Stock_04"), QStringLiteral("TB_Source_Stock"),
         QStringLiteral("oldcode, color, sku, num")},
    };
    for (const IndexDef &index : indexes)
        steps.push_back({indexMissing(index.name), {index.createSql()}});
    const QString codes = QStringLiteral("outer_id, color, sku, outer_id_sku, sku_id");
    for (const QString &table : {QStringLiteral("TB_Object"), QStringLiteral("TB_Source")}) {
        QStringList isNull;
        QStringList assign;
        for (const QString &c : codes.split(QStringLiteral(", "))) {
            isNull << c + QStringLiteral(" is null");
            assign << QStringLiteral("%1 = coalesce(%1, '')").arg(c);
        }
        const QString where = isNull.join(QStringLiteral(" or "));
        steps.push_back({[table, where](const QSqlDatabase &db) {
                             QSqlQuery q(db);
                             return q.exec(QStringLiteral("select 1 from %1 where %2 limit 1")
                                               .arg(table, where)) &&
                                    q.next();
                         },
                         {QStringLiteral("update %1 set %2 where %3")
                              .arg(table, assign.join(QStringLiteral(", ")), where)}});
    }
}

std::vector<Step> migrationSteps()
{
    const QString money = QStringLiteral("money not null default 0");
    std::vector<Step> steps;
    steps.push_back({tableMissing(QStringLiteral("TB_Source_Price")),
                     {QStringLiteral("create table TB_Source_Price (outer_id %1, "
                                     "Price money not null default 0, %2)")
                          .arg(textNotNull(128), kIdentity)}});
    steps.push_back(
        addColumn(QStringLiteral("TB_Source"), QStringLiteral("sku_properties"), textNotNull(256)));
    steps.push_back(
        addColumn(QStringLiteral("TB_Source"), QStringLiteral("oldcode"), textNotNull(64)));
    steps.push_back(
        addColumn(QStringLiteral("TB_Object"), QStringLiteral("sku_properties"), textNotNull(256)));
    steps.push_back(
        addColumn(QStringLiteral("TB_Object"), QStringLiteral("oldcode"), textNotNull(256)));
    steps.push_back(addColumn(QStringLiteral("TB_URL"), QStringLiteral("Tag"),
                              QStringLiteral("int not null default 0")));
    steps.push_back({[](const QSqlDatabase &db) {
                         return !Settings(db).exists(Setting::HideNonUniqueAssociation);
                     },
                     {Settings::insertStatement(Setting::HideNonUniqueAssociation)}});
    // Adding the list kind to the groups also gives the target list its first group.
    steps.push_back({columnMissing(QStringLiteral("TB_Groups"), QStringLiteral("Tag")),
                     {QStringLiteral("alter table TB_Groups add column Tag int not null default 0"),
                      QStringLiteral("insert into TB_Groups (GroupName, Tag) values ('默认组', 1)"),
                      Settings::insertStatement(Setting::TargetGroups)}});
    steps.push_back({tableMissing(QStringLiteral("TB_Source_Stock")),
                     {stockTableSql(QStringLiteral("TB_Source_Stock"))}});
    steps.push_back(
        addColumn(QStringLiteral("TB_Source_Stock"), QStringLiteral("oldcode"), textNotNull(64)));
    steps.push_back(addColumn(QStringLiteral("TB_Source"), QStringLiteral("is_fenxiao"),
                              QStringLiteral("int not null default 0")));
    steps.push_back(addColumn(QStringLiteral("TB_Object"), QStringLiteral("is_fenxiao"),
                              QStringLiteral("int not null default 0")));
    for (const IndexDef &index : SourceObjectIndexes())
        steps.push_back({indexMissing(index.name), {index.createSql()}});
    steps.push_back(
        {tableMissing(QStringLiteral("TB_Object_Inventory")),
         {QStringLiteral(
              "create table TB_Object_Inventory (bcheck bit not null default 1, title %1, "
              "outer_id %1, color %2, sku %2, outer_id_sku %1, num int not null default 0, "
              "Price money not null default 0, num_iid %1, sku_id %1, approve_status %3, "
              "nick %1, delist_time datetime, has_showcase %1, list_time datetime, "
              "valid_thru int not null default 0, seller_cids %4, %5)")
              .arg(textNotNull(128), textNotNull(256), textNotNull(24), textNotNull(64),
                   kIdentity)}});
    steps.push_back({tableMissing(QStringLiteral("TB_Object_Tmp")),
                     {keyListTableSql(QStringLiteral("TB_Object_Tmp"))}});
    steps.push_back({tableMissing(QStringLiteral("TB_Source_Tmp")),
                     {keyListTableSql(QStringLiteral("TB_Source_Tmp"))}});
    steps.push_back({indexMissing(QStringLiteral("IX_Source_Tmp_01")),
                     {QStringLiteral("create index IX_Source_Tmp_01 on TB_Source_Tmp (PKValue)")}});
    steps.push_back({indexMissing(QStringLiteral("IX_Object_Tmp_01")),
                     {QStringLiteral("create index IX_Object_Tmp_01 on TB_Object_Tmp (PKValue)")}});
    steps.push_back({tableMissing(QStringLiteral("TB_Source_Stock_Tmp")),
                     {stockTableSql(QStringLiteral("TB_Source_Stock_Tmp"))}});
    steps.push_back(addColumn(QStringLiteral("TB_Source_Stock_Tmp"), QStringLiteral("oldcode"),
                              textNotNull(64)));
    steps.push_back(
        {tableMissing(QStringLiteral("TB_Source_Promotion")),
         {QStringLiteral("create table TB_Source_Promotion (start_time datetime, "
                         "end_time datetime, promotion_id %1, name %1, descr %1, sku_id %1, "
                         "Price money not null default 0, %2)")
              .arg(textNotNull(128), kIdentity)}});
    steps.push_back(addColumn(QStringLiteral("TB_Source"), QStringLiteral("Promo_Price"), money));
    steps.push_back(addColumn(QStringLiteral("TB_Object"), QStringLiteral("Promo_Price"), money));
    // Adding and enumerating look addresses up by list kind and item id.
    steps.push_back({indexMissing(QStringLiteral("IX_URL_01")),
                     {QStringLiteral("create index IX_URL_01 on TB_URL (Tag, num_iid)")}});
    // A source download collects its rows here and swaps them into TB_Source only when the
    // run completes; a run that ends any other way, the program killed included, leaves
    // TB_Source as it was.
    steps.push_back({tableMissing(QStringLiteral("TB_Source_Stage")),
                     {QStringLiteral("create table TB_Source_Stage (%1, title %2, nick %3, "
                                     "num_iid %3, sku_id %3, outer_id %3, outer_id_sku %3, "
                                     "color %2, sku %2, num integer not null default 0, "
                                     "price %4, approve_status %5, sku_properties %2, "
                                     "oldcode %6, is_fenxiao int not null default 0, "
                                     "first_of_item int not null default 0)")
                          .arg(kIdentity, textNotNull(256), textNotNull(128), money,
                               textNotNull(24), textNotNull(64)),
                      QStringLiteral("create index IX_Source_Stage_01 on TB_Source_Stage "
                                     "(num_iid, sku_id)")}});
    // The target downloads stage their rows the same way; the account is given at the swap.
    steps.push_back(
        {tableMissing(QStringLiteral("TB_Object_Stage")),
         {QStringLiteral("create table TB_Object_Stage (%1, title %2, nick %3, "
                         "num_iid %3, sku_id %3, outer_id %3, outer_id_sku %3, "
                         "color %2, sku %2, num integer not null default 0, "
                         "price %4, approve_status %5, sku_properties %2, "
                         "oldcode %2, is_fenxiao int not null default 0, "
                         "first_of_item int not null default 0)")
              .arg(kIdentity, textNotNull(256), textNotNull(128), money, textNotNull(24))}});
    AppendComparisonSteps(steps);
    // The price upload counts one item's stocked rows of an account before every call.
    steps.push_back(
        {indexMissing(QStringLiteral("IX_Object_Item_01")),
         {QStringLiteral("create index IX_Object_Item_01 on TB_Object (num_iid, UserID)")}});
    // The warehouse list reads one seller's rows and looks each one's code up in the address
    // list by either code.
    for (const IndexDef &index :
         {IndexDef{QStringLiteral("IX_Object_Inventory_01"), QStringLiteral("TB_Object_Inventory"),
                   QStringLiteral("nick")},
          IndexDef{QStringLiteral("IX_URL_02"), QStringLiteral("TB_URL"),
                   QStringLiteral("outer_id, Tag, approve_status")},
          IndexDef{QStringLiteral("IX_URL_03"), QStringLiteral("TB_URL"),
                   QStringLiteral("outer_id2, Tag, approve_status")}})
        steps.push_back({indexMissing(index.name), {index.createSql()}});
    // The history of the runs that write to shops, and the rows they wrote.
    steps.push_back({tableMissing(QStringLiteral("TB_Run")), RunHistoryTableStatements()});
    // A login's session per account, enciphered under the account's cipher, so that it
    // outlives the program that logged in; ExpiresAt in milliseconds since the epoch (UTC).
    steps.push_back({tableMissing(QStringLiteral("_Session")),
                     {QStringLiteral("create table _Session (UserName %1 primary key, "
                                     "SessionKey %2, ExpiresAt integer not null default 0, "
                                     "StoredAt integer not null default 0)")
                          .arg(text(128), textNotNull(1024))}});
    // The end of the session's price rights (the short authorisation), milliseconds since the
    // epoch; 0 when the login announced none.
    steps.push_back(addColumn(QStringLiteral("_Session"), QStringLiteral("PriceRightsUntil"),
                              QStringLiteral("integer not null default 0")));
    return steps;
}

} // namespace

QString IndexDef::createSql() const
{
    return QStringLiteral("create index %1 on %2 (%3)").arg(name, table, columns);
}

const std::vector<IndexDef> &SourceObjectIndexes()
{
    static const std::vector<IndexDef> indexes = [] {
        const QStringList columnLists = {
            QStringLiteral("outer_id, color, sku"),
            QStringLiteral("sku"),
            QStringLiteral("outer_id, color, sku, outer_id_sku"),
            QStringLiteral("outer_id, outer_id_sku"),
            QStringLiteral("outer_id, color, outer_id_sku"),
            QStringLiteral("oldcode, color, sku"),
            QStringLiteral("oldcode, color"),
            QStringLiteral("oldcode, sku"),
            // The SKU code alone: the join of the association "SKU商家编码".
            QStringLiteral("outer_id_sku"),
        };
        std::vector<IndexDef> out;
        const QList<QPair<QString, QString>> tables = {
            {QStringLiteral("Source"), QStringLiteral("TB_Source")},
            {QStringLiteral("Object"), QStringLiteral("TB_Object")}};
        for (const auto &[prefix, table] : tables) {
            for (int i = 0; i < columnLists.size(); ++i) {
                out.push_back(
                    {QStringLiteral("IX_%1_%2").arg(prefix).arg(i + 1, 2, 10, QLatin1Char('0')),
                     table, columnLists.at(i)});
            }
        }
        return out;
    }();
    return indexes;
}

SchemaResult CreateBaseTables(const QSqlDatabase &db)
{
    // The shape the very first release shipped with; the migration takes it from here.
    const QString money = QStringLiteral("money default 0");
    std::vector<Step> steps;
    steps.push_back(
        {tableMissing(QStringLiteral("_Parameter")),
         {QStringLiteral("create table _Parameter (NM integer primary key, ParaValue %1, "
                         "ParaDesc %2)")
              .arg(text(4000), text(256)),
          Settings::baseRowsStatement()}});
    steps.push_back({tableMissing(QStringLiteral("_AppKey")),
                     {QStringLiteral("create table _AppKey (bCheck bit not null default 0, "
                                     "appkey %1, AppSecret %1)")
                          .arg(text(128)),
                      QStringLiteral("insert into _AppKey (bCheck, appkey, AppSecret) "
                                     "values (0, '', '')")}});
    steps.push_back({tableMissing(QStringLiteral("_Account")),
                     {QStringLiteral("create table _Account (UserName %1, Password %2, "
                                     "remark %2, %3)")
                          .arg(text(128), text(512), kIdentity)}});
    steps.push_back({tableMissing(QStringLiteral("TB_URL")),
                     {QStringLiteral("create table TB_URL (%1, uGroup integer default 0, "
                                     "bCheck bit default 1, outer_id %2, outer_id2 %2, num_iid %2, "
                                     "title %3, detail_url %4, approve_status %5, nick %2)")
                          .arg(kIdentity, text(128), text(256), text(512), text(24))}});
    steps.push_back(
        {tableMissing(QStringLiteral("TB_Groups")),
         {QStringLiteral("create table TB_Groups (%1, GroupName %2)").arg(kIdentity, text(128)),
          QStringLiteral("insert into TB_Groups (GroupName) values ('默认组')")}});
    const QString itemColumns =
        QStringLiteral("title %1, %2num_iid %3, sku_id %3, outer_id %3, outer_id_sku %3, "
                       "color %1, sku %1, num integer default 0, price %4, approve_status %5");
    steps.push_back({tableMissing(QStringLiteral("TB_Source")),
                     {QStringLiteral("create table TB_Source (%1, bCheck bit default 0, %2)")
                          .arg(kIdentity, itemColumns.arg(text(256),
                                                          QString(QStringLiteral("nick ") +
                                                                  text(128) + QStringLiteral(", ")),
                                                          text(128), money, text(24)))}});
    steps.push_back(
        {tableMissing(QStringLiteral("TB_Object")),
         {QStringLiteral("create table TB_Object (%1, bcheck bit default 1, "
                         "UserID %2, %3)")
              .arg(kIdentity, text(128),
                   itemColumns.arg(text(256), QString(), text(128), money, text(24)))}});
    for (const Step &step : steps) {
        if (!step.needed(db))
            continue;
        if (SchemaResult r = applyInTransaction(db, step.statements); !r.ok)
            return r;
    }
    return {};
}

int SchemaVersion()
{
    static const int version = int(migrationSteps().size());
    return version;
}

int StoredSchemaVersion(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("pragma user_version")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

SchemaResult MigrateSchema(const QSqlDatabase &db, bool *hideNonUnique)
{
    const std::vector<Step> steps = migrationSteps();
    const int stored = StoredSchemaVersion(db);
    for (size_t i = 0; i < steps.size(); ++i) {
        // The step's number goes into the file with its change, in the same transaction; a
        // step that puts right what it finds again (rows an older release wrote) never takes
        // the number back down.
        const QString version =
            QStringLiteral("pragma user_version = %1").arg(std::max(stored, int(i + 1)));
        if (!steps[i].needed(db))
            continue;
        if (SchemaResult r = applyInTransaction(db, steps[i].statements + QStringList{version});
            !r.ok)
            return r;
    }
    // Steps found done already (a file of an earlier release that had no version) count too.
    if (stored < SchemaVersion()) {
        if (SchemaResult r = applyInTransaction(
                db, {QStringLiteral("pragma user_version = %1").arg(SchemaVersion())});
            !r.ok)
            return r;
    }
    if (hideNonUnique) {
        *hideNonUnique = Settings(db).flag(Setting::HideNonUniqueAssociation);
    }
    return {};
}

} // namespace sp
