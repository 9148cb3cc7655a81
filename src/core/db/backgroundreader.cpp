#include "core/db/backgroundreader.h"

#include <QMetaObject>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>

namespace sp {

// Lives on a ConnectionThread and owns its connection there.
class ConnectionWorker final : public QObject
{
public:
    ConnectionWorker(const QString &path, const QString &name, ConnectionThread::Access access,
                     int busyMs)
        : m_path(path), m_access(access), m_busyMs(busyMs)
    {
        static std::atomic<quint64> serial{0};
        m_connection = QStringLiteral("StockPilot-%1-%2").arg(name).arg(++serial);
    }

    // The open connection, or the reason it cannot be opened.
    QString open()
    {
        if (QSqlDatabase::contains(m_connection) &&
            QSqlDatabase::database(m_connection, false).isOpen())
            return {};
        QSqlDatabase db = QSqlDatabase::contains(m_connection)
                              ? QSqlDatabase::database(m_connection, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyMs));
        if (!db.open())
            return db.lastError().text();
        if (m_access == ConnectionThread::Access::Read) {
            // The program's own connection is the one writer.
            QSqlQuery q(db);
            q.exec(QStringLiteral("pragma query_only=1"));
            // A small page cache: the rows are read once, in order, and the list itself is
            // what should take the memory.
            q.exec(QStringLiteral("pragma cache_size=-512"));
        }
        return {};
    }

    QSqlDatabase connection() const { return QSqlDatabase::database(m_connection, false); }

    // Runs on the thread before it ends: the connection belongs to it.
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
    QString m_path;
    QString m_connection;
    ConnectionThread::Access m_access;
    int m_busyMs;
};

ConnectionThread::ConnectionThread(const QString &databasePath, const QString &name, Access access,
                                   int busyMs)
{
    m_worker = new ConnectionWorker(databasePath, name, access, busyMs);
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(name);
    m_thread.start();
}

ConnectionThread::~ConnectionThread()
{
    ConnectionWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->closeConnection(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void ConnectionThread::post(Task task)
{
    ConnectionWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, task = std::move(task)] {
            const QString error = worker->open();
            task(worker->connection(), error);
        },
        Qt::QueuedConnection);
}

BackgroundReader::BackgroundReader(const QString &databasePath, const QString &name,
                                   QObject *parent)
    : QObject(parent), m_path(databasePath),
      m_connection(std::make_unique<ConnectionThread>(databasePath, name,
                                                      ConnectionThread::Access::Read, 3000)),
      m_latest(std::make_shared<std::atomic<quint64>>(0))
{
}

BackgroundReader::~BackgroundReader()
{
    // Supersede whatever is queued; the connection's thread then ends.
    m_latest->store(~quint64(0));
}

quint64 BackgroundReader::submit(Task task)
{
    const quint64 ticket = m_latest->load() + 1;
    m_latest->store(ticket);
    std::shared_ptr<std::atomic<quint64>> latest = m_latest;
    QPointer<BackgroundReader> self(this);
    m_connection->post([ticket, latest, self, task = std::move(task)](const QSqlDatabase &db,
                                                                      const QString &error) {
        if (ticket != latest->load())
            return; // superseded before it started
        Delivery delivery;
        if (error.isEmpty())
            delivery = task(db);
        // Delivered on the reader's own thread; dropped when the reader is gone.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, ticket, delivery = std::move(delivery), error] {
                if (self)
                    self->deliver(ticket, delivery, error);
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

bool BackgroundReader::isReading() const
{
    return m_delivered != m_latest->load();
}

void BackgroundReader::deliver(quint64 ticket, const Delivery &delivery, const QString &error)
{
    if (ticket != m_latest->load())
        return; // a newer read is on its way
    m_delivered = ticket;
    if (!error.isEmpty() || !delivery)
        emit failed(ticket, error);
    else
        delivery(ticket);
}

} // namespace sp
