#include "core/target/comparisonloader.h"

#include "core/base/timing.h"

#include <QMetaObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace sp {

// Lives on the loader's thread and owns the reading connection there.
class ComparisonWorker final : public QObject
{
public:
    ComparisonWorker(const QString &path, std::shared_ptr<std::atomic<quint64>> latest)
        : m_path(path), m_latest(std::move(latest))
    {
        static std::atomic<quint64> serial{0};
        m_connection = QStringLiteral("StockPilot-comparison-%1").arg(++serial);
    }

    // Runs on the worker thread.
    ComparisonList::Result build(quint64 ticket, const ComparisonQuery &query, bool *skipped)
    {
        *skipped = ticket != m_latest->load();
        if (*skipped)
            return {};
        ComparisonList::Result result;
        if (const QString error = open(); !error.isEmpty()) {
            result.outcome = ComparisonList::Outcome::Failed;
            result.error = error;
            return result;
        }
        return ComparisonList(QSqlDatabase::database(m_connection, false)).build(query);
    }

    // Runs on the worker thread before it ends: the connection belongs to it.
    void closeConnection()
    {
        if (!QSqlDatabase::contains(m_connection))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }

private:
    QString open()
    {
        if (QSqlDatabase::contains(m_connection) &&
            QSqlDatabase::database(m_connection, false).isOpen())
            return {};
        QSqlDatabase db = QSqlDatabase::contains(m_connection)
                              ? QSqlDatabase::database(m_connection, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Timing::ms(3000)));
        if (!db.open())
            return db.lastError().text();
        // This connection only reads: the program's own connection is the one writer.
        QSqlQuery q(db);
        q.exec(QStringLiteral("pragma query_only=1"));
        // A small page cache: the rows are read once, in order, and the list itself is what
        // should take the memory.
        q.exec(QStringLiteral("pragma cache_size=-512"));
        return {};
    }

    QString m_path;
    QString m_connection;
    std::shared_ptr<std::atomic<quint64>> m_latest;
};

ComparisonLoader::ComparisonLoader(const QString &databasePath, QObject *parent)
    : QObject(parent), m_latest(std::make_shared<std::atomic<quint64>>(0))
{
    qRegisterMetaType<sp::ComparisonQuery>();
    qRegisterMetaType<std::shared_ptr<sp::ComparisonList::Result>>();
    m_worker = new ComparisonWorker(databasePath, m_latest);
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("ComparisonLoader"));
    m_thread.start();
}

ComparisonLoader::~ComparisonLoader()
{
    // Supersede whatever is queued, close the connection on its own thread, then stop.
    m_latest->store(~quint64(0));
    ComparisonWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->closeConnection(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

quint64 ComparisonLoader::load(const ComparisonQuery &query)
{
    const quint64 ticket = m_latest->load() + 1;
    m_latest->store(ticket);
    ComparisonWorker *worker = m_worker;
    QPointer<ComparisonLoader> self(this);
    QMetaObject::invokeMethod(
        worker,
        [worker, ticket, query, self] {
            bool skipped = false;
            auto result =
                std::make_shared<ComparisonList::Result>(worker->build(ticket, query, &skipped));
            if (skipped)
                return;
            // Delivered on the loader's own thread; dropped when the loader is gone.
            QMetaObject::invokeMethod(
                self.data(),
                [self, ticket, result = std::move(result)]() mutable {
                    if (self)
                        self->deliver(ticket, std::move(result));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return ticket;
}

bool ComparisonLoader::isLoading() const
{
    return m_delivered != m_latest->load();
}

void ComparisonLoader::deliver(quint64 ticket, std::shared_ptr<ComparisonList::Result> result)
{
    if (ticket != m_latest->load())
        return; // a newer load is on its way
    m_delivered = ticket;
    emit loaded(ticket, std::move(result));
}

} // namespace sp
