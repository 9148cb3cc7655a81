#include "core/db/transaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace sp {

bool StatementFailed(const QSqlQuery &q, StageFailure *failure)
{
    if (failure)
        *failure = {q.lastError().text(), q.lastQuery(), q.lastError().nativeErrorCode()};
    return false;
}

bool RunStatement(QSqlQuery &q, StageFailure *failure)
{
    return q.exec() || StatementFailed(q, failure);
}

bool RunStatement(QSqlQuery &q, const QString &sql, StageFailure *failure)
{
    return q.exec(sql) || StatementFailed(q, failure);
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollback();
}

bool Transaction::begin(StageFailure *failure)
{
    m_open = m_db.transaction();
    if (!m_open && failure)
        *failure = {m_db.lastError().text(), QStringLiteral("begin transaction"),
                    m_db.lastError().nativeErrorCode()};
    return m_open;
}

bool Transaction::commit(StageFailure *failure)
{
    if (m_db.commit()) {
        m_open = false;
        return true;
    }
    if (failure)
        *failure = {m_db.lastError().text(), QStringLiteral("commit"),
                    m_db.lastError().nativeErrorCode()};
    return false;
}

} // namespace sp
