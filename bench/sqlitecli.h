#pragma once

// What the benches that race the sqlite3 program share: where the program is, how a bound
// statement is written for it, and the median of a run's figures.

#include "core/db/database.h"
#include "core/db/sqlhelpers.h"
#include "core/target/comparison.h"

#include <QList>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace sp::bench {

// Opens the program's database in `dir` (left behind with SP_BENCH_KEEP=1, for a look at the
// statements' plans). The file's path, or empty after saying why not.
inline QString openBenchDatabase(QTemporaryDir &dir)
{
    dir.setAutoRemove(qEnvironmentVariableIntValue("SP_BENCH_KEEP") == 0);
    if (!dir.autoRemove())
        std::printf("keeping %s\n", qPrintable(dir.path()));
    const QString path = dir.filePath(QStringLiteral("TBData/TBData.db"));
    if (const auto r = Database::open(path); !r.ok()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(r.message));
        return {};
    }
    return path;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The sqlite3 program, or empty after saying what is timed without it.
inline QString findSqlite3(const char *withoutIt)
{
    const QString path = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (path.isEmpty())
        std::printf("sqlite3 program NOT FOUND: %s, no ratio (scripts/setup.sh installs it)\n",
                    withoutIt);
    return path;
}

// A value as the sqlite3 program's ".parameter set" reads it: an SQL literal.
inline QString sqlLiteral(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + QuoteSql(v.toString()) + QLatin1Char('\'');
    return v.toString();
}

// The statements with their values, for the sqlite3 program, their rows thrown away.
inline QString cliScript(const QList<ComparisonList::Statement> &statements)
{
    QString script = QStringLiteral(".output /dev/null\n");
    for (const ComparisonList::Statement &s : statements) {
        script += QStringLiteral(".parameter clear\n");
        for (int i = 0; i < s.binds.size(); ++i)
            script +=
                QStringLiteral(".parameter set ?%1 %2\n").arg(i + 1).arg(sqlLiteral(s.binds.at(i)));
        script += s.sql + QStringLiteral(";\n");
    }
    return script;
}

} // namespace sp::bench
