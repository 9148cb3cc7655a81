#include "core/db/runhistorytables.h"

#include "core/base/appconfig.h"
#include "core/db/catalogue.h"
#include "core/db/settings.h"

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

// Every column there and the table readable.
bool usable(const QSqlDatabase &db, const TableDef &t)
{
    if (!TableExists(db, t.name))
        return false;
    QStringList names;
    for (const QString &c : t.columns) {
        const QString name = c.section(QLatin1Char(' '), 0, 0);
        if (!ColumnExists(db, t.name, name))
            return false;
        names << name;
    }
    QSqlQuery q(db);
    return q.exec(
        QStringLiteral("select %1 from %2 limit 1").arg(names.join(QStringLiteral(", ")), t.name));
}

bool recreate(const QSqlDatabase &db, const TableDef &t, QString *error)
{
    QSqlDatabase conn = db;
    if (!conn.transaction()) {
        *error = conn.lastError().text();
        return false;
    }
    QSqlQuery q(conn);
    // Whatever stands under the name goes: a view or a table of another shape.
    QStringList statements;
    q.prepare(QStringLiteral("select type, name from sqlite_master where name = ? collate nocase "
                             "and type in ('table', 'view')"));
    q.addBindValue(t.name);
    if (q.exec() && q.next())
        statements
            << QStringLiteral("drop %1 %2").arg(q.value(0).toString(), q.value(1).toString());
    statements += createStatements(t);
    for (const QString &sql : statements) {
        if (!q.exec(sql)) {
            *error = q.lastError().text();
            conn.rollback();
            return false;
        }
    }
    if (!conn.commit()) {
        *error = conn.lastError().text();
        conn.rollback();
        return false;
    }
    return true;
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
    QStringList done;
    QStringList failed;
    // Rows without their runs mean nothing: a damaged run table takes the rows with it.
    bool runsRecreated = false;
    for (const TableDef &t : tables()) {
        if (usable(db, t) && !(runsRecreated && t.name == kRows))
            continue;
        QString error;
        if (recreate(db, t, &error)) {
            done << t.name;
            runsRecreated = runsRecreated || t.name == kRuns;
        } else {
            failed << t.name + QStringLiteral(": ") + error;
        }
    }
    QString message;
    if (!done.isEmpty())
        message = QStringLiteral("运行记录表(%1)缺失或已损坏,已重新建立,以前的运行记录已丢失.")
                      .arg(done.join(QStringLiteral(", ")));
    if (!failed.isEmpty())
        message += (message.isEmpty() ? QString() : QStringLiteral("\r\n")) +
                   QStringLiteral("运行记录表无法重新建立,本次不记录运行记录: ") +
                   failed.join(QStringLiteral("; "));
    return message;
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
