#include "core/db/runhistorytables.h"

#include "core/base/appconfig.h"
#include "core/db/catalogue.h"
#include "core/db/settings.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace sp {

namespace {

const QString kRuns = QStringLiteral("TB_Run");
const QString kRows = QStringLiteral("TB_RunRow");

struct TableDef
{
    QString name;
    QStringList columns; // "name type"
    QString index;       // create statement of its index
};

QString text(int width)
{
    return QStringLiteral("nvarchar(%1) collate nocase not null default ''").arg(width);
}

const QList<TableDef> &tables()
{
    static const QList<TableDef> defs = {
        {kRuns,
         {QStringLiteral("RunID integer primary key autoincrement"),
          QStringLiteral("StartTime integer not null default 0"), // seconds since 1970, UTC
          QStringLiteral("EndTime integer"), QStringLiteral("Account ") + text(128),
          QStringLiteral("Job ") + text(16), QStringLiteral("TriggerKind ") + text(8),
          QStringLiteral("UndoOf integer not null default 0"),
          QStringLiteral("Override int not null default 0"), QStringLiteral("Mode ") + text(16),
          QStringLiteral("Planned int not null default 0"),
          QStringLiteral("Done int not null default 0"),
          QStringLiteral("Failed int not null default 0"), QStringLiteral("Outcome ") + text(16),
          QStringLiteral("HeldReason ") + text(2000), QStringLiteral("Message ") + text(4000)},
         QStringLiteral("create index IX_Run_01 on TB_Run (StartTime)")},
        {kRows,
         {QStringLiteral("RowID integer primary key autoincrement"),
          QStringLiteral("RunID integer not null"), QStringLiteral("At integer not null default 0"),
          QStringLiteral("RowKey ") + text(64), QStringLiteral("NumIid ") + text(128),
          QStringLiteral("SkuId ") + text(128), QStringLiteral("SkuProperties ") + text(256),
          QStringLiteral("Title ") + text(256), QStringLiteral("Field ") + text(32),
          QStringLiteral("ValueBefore ") + text(256), QStringLiteral("ValueSent ") + text(256),
          QStringLiteral("Accepted int not null default 0"), QStringLiteral("Result ") + text(4000),
          QStringLiteral("ReadBack ") + text(256), QStringLiteral("ReadCheck ") + text(16)},
         QStringLiteral("create index IX_RunRow_01 on TB_RunRow (RunID)")},
    };
    return defs;
}

QStringList createStatements(const TableDef &t)
{
    return {
        QStringLiteral("create table %1 (%2)").arg(t.name, t.columns.join(QStringLiteral(", "))),
        t.index};
}

QString columnName(const QString &definition)
{
    return definition.section(QLatin1Char(' '), 0, 0);
}

// "table", "view" or empty: what stands under the name.
QString objectType(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select type from sqlite_master where name = ? collate nocase "
                             "and type in ('table', 'view')"));
    q.addBindValue(name);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// The first column numbers the rows: it must be the table's integer primary key.
bool keyIsSound(const QSqlDatabase &db, const TableDef &t)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select name, type, pk from pragma_table_info('%1')").arg(t.name)))
        return false;
    const QString key = columnName(t.columns.first());
    while (q.next()) {
        if (q.value(0).toString().compare(key, Qt::CaseInsensitive) == 0)
            return q.value(2).toInt() == 1 &&
                   q.value(1).toString().compare(QStringLiteral("integer"), Qt::CaseInsensitive) ==
                       0;
    }
    return false;
}

void execAll(const QSqlDatabase &db, const QStringList &statements, QString *error)
{
    QSqlQuery q(db);
    for (const QString &sql : statements) {
        if (!q.exec(sql)) {
            *error = q.lastError().text();
            return;
        }
    }
}

bool inTransaction(const QSqlDatabase &db, const QStringList &statements, QString *error)
{
    QSqlDatabase conn = db;
    if (!conn.transaction()) {
        *error = conn.lastError().text();
        return false;
    }
    execAll(db, statements, error);
    if (error->isEmpty() && conn.commit())
        return true;
    if (error->isEmpty())
        *error = conn.lastError().text();
    conn.rollback();
    return false;
}

// A free name to keep a table of a shape this program cannot use.
QString asideName(const QSqlDatabase &db, const QString &table)
{
    const QString base = table + QStringLiteral("_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    QString name = base;
    for (int i = 2; !objectType(db, name).isEmpty() || TableExists(db, name); ++i)
        name = base + QStringLiteral("_%1").arg(i);
    return name;
}

// What was done to one table, for the message.
struct Repair
{
    QString recreated; // the table was missing (or a view) and is new
    QString keptAs;    // the old table, of a shape that cannot be used, kept under this name
    QStringList added; // columns added to a table that lacked them
    QString error;
};

// Missing: created. A view (which holds no rows): replaced. A table whose key is not sound
// (or takes no missing column): renamed aside, its rows kept, and a new one created. A table
// that only lacks columns gets them; columns this program does not know are left alone.
Repair repairTable(const QSqlDatabase &db, const TableDef &t, bool setAside)
{
    Repair r;
    const QString type = objectType(db, t.name);
    QStringList statements;
    if (type == QLatin1String("table") && !setAside && keyIsSound(db, t)) {
        for (const QString &c : t.columns.mid(1)) {
            if (ColumnExists(db, t.name, columnName(c)))
                continue;
            statements << QStringLiteral("alter table %1 add column %2").arg(t.name, c);
            r.added << columnName(c);
        }
        statements << QString(t.index).replace(QStringLiteral("create index"),
                                               QStringLiteral("create index if not exists"));
        if (inTransaction(db, statements, &r.error))
            return r;
        r.added.clear();
        r.error.clear();
        statements.clear();
    }
    if (type == QLatin1String("view")) {
        statements << QStringLiteral("drop view %1").arg(t.name);
    } else if (!type.isEmpty()) {
        r.keptAs = asideName(db, t.name);
        // Its index goes with it under the old name; the new table's index takes that name.
        statements << QStringLiteral("alter table %1 rename to %2").arg(t.name, r.keptAs)
                   << QStringLiteral("drop index if exists %1").arg(t.index.section(u' ', 2, 2));
    }
    statements += createStatements(t);
    r.recreated = t.name;
    if (!inTransaction(db, statements, &r.error)) {
        r.recreated.clear();
        r.keptAs.clear();
    }
    return r;
}

// Every column there, the key sound and the table readable.
bool usable(const QSqlDatabase &db, const TableDef &t)
{
    if (objectType(db, t.name) != QLatin1String("table") || !keyIsSound(db, t) ||
        !IndexExists(db, t.index.section(u' ', 2, 2)))
        return false;
    QStringList names;
    for (const QString &c : t.columns) {
        if (!ColumnExists(db, t.name, columnName(c)))
            return false;
        names << columnName(c);
    }
    QSqlQuery q(db);
    return q.exec(
        QStringLiteral("select %1 from %2 limit 1").arg(names.join(QStringLiteral(", ")), t.name));
}

} // namespace

QStringList RunHistoryTableStatements()
{
    QStringList out;
    for (const TableDef &t : tables())
        out += createStatements(t);
    return out;
}

QString EnsureRunHistoryTables(const QSqlDatabase &db)
{
    QStringList said;
    QStringList failed;
    // Rows without their runs mean nothing, and a new run table numbers its runs from 1
    // again: a run table set aside or recreated takes the rows table with it.
    bool runsRenewed = false;
    for (const TableDef &t : tables()) {
        const bool setAside = runsRenewed && t.name == kRows;
        if (!setAside && usable(db, t))
            continue;
        const Repair r = repairTable(db, t, setAside);
        if (!r.error.isEmpty()) {
            failed << t.name + QStringLiteral(": ") + r.error;
            continue;
        }
        runsRenewed = runsRenewed || (t.name == kRuns && !r.recreated.isEmpty());
        if (!r.added.isEmpty())
            said << QStringLiteral("运行记录表 %1 缺少列 %2, 已补上, 已有的运行记录都保留.")
                        .arg(t.name, r.added.join(QStringLiteral(", ")));
        if (!r.keptAs.isEmpty())
            said << QStringLiteral("运行记录表 %1 的结构无法识别, 原表已改名为 %2 保留, "
                                   "运行记录表已重新建立.")
                        .arg(t.name, r.keptAs);
        else if (!r.recreated.isEmpty())
            said << QStringLiteral("运行记录表 %1 缺失, 已重新建立.").arg(t.name);
    }
    if (!failed.isEmpty())
        said << QStringLiteral("运行记录表无法重新建立,本次不记录运行记录: ") +
                    failed.join(QStringLiteral("; "));
    return said.join(QStringLiteral("\r\n"));
}

int PruneRunHistory(const QSqlDatabase &db, int keepDays, const QDateTime &nowUtc)
{
    if (keepDays <= 0)
        return 0;
    const qint64 cutoff = nowUtc.toSecsSinceEpoch() - qint64(keepDays) * 24 * 3600;
    QSqlDatabase conn = db;
    if (!conn.transaction())
        return -1;
    QSqlQuery q(conn);
    bool ok = q.prepare(QStringLiteral(
                  "delete from TB_RunRow where RunID in (select RunID from TB_Run where "
                  "StartTime < ?)")) &&
              (q.addBindValue(cutoff), q.exec());
    int removed = 0;
    if (ok) {
        ok = q.prepare(QStringLiteral("delete from TB_Run where StartTime < ?"));
        q.addBindValue(cutoff);
        ok = ok && q.exec();
        removed = q.numRowsAffected();
    }
    if (!ok || !conn.commit()) {
        conn.rollback();
        return -1;
    }
    return removed;
}

int RunHistoryKeepDays(const QSqlDatabase &db, const AppConfig &config)
{
    bool ok = false;
    const int fromIni = config.historyKeepDays.trimmed().toInt(&ok);
    if (ok && fromIni >= 0)
        return fromIni;
    const std::optional<int> stored = Settings(db).intValue(Setting::HistoryKeepDays);
    if (stored && *stored >= 0)
        return *stored;
    return Settings::info(Setting::HistoryKeepDays).createValue.toInt();
}

QString StartRunHistory(const QSqlDatabase &db, const AppConfig &config)
{
    const QString message = EnsureRunHistoryTables(db);
    if (!message.isEmpty())
        qWarning().noquote() << message;
    if (PruneRunHistory(db, RunHistoryKeepDays(db, config)) < 0)
        qWarning().noquote() << QStringLiteral("无法删除过期的运行记录: ") << db.lastError().text();
    return message;
}

} // namespace sp
