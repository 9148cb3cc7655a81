#pragma once

#include <QSqlDatabase>
#include <QString>

#include <utility>

class QSqlQuery;

namespace sp {

// The statement that failed and the database's message about it.
struct StageFailure
{
    QString error;
    QString statement;
    QString code; // SQLite's result code, as QSqlError::nativeErrorCode() gives it
};

// Fills `failure` (when given) from the query's last statement and error; always false, so a
// caller can write `return StatementFailed(q, failure);`.
bool StatementFailed(const QSqlQuery &q, StageFailure *failure);

// Runs the prepared statement of `q`, or `sql` on it; fills `failure` on error.
bool RunStatement(QSqlQuery &q, StageFailure *failure);
bool RunStatement(QSqlQuery &q, const QString &sql, StageFailure *failure);

// A transaction that rolls back unless committed, so every early return leaves the database
// as it was.
class Transaction final
{
public:
    explicit Transaction(QSqlDatabase db) : m_db(std::move(db)) {}
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool begin(StageFailure *failure);
    bool commit(StageFailure *failure);

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace sp
