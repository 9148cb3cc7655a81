#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

namespace sp {

class ConnectionWorker;

// A thread of its own with a connection of its own to the database file, opened on that thread
// by the first task. A reading connection cannot write and keeps a small page cache.
class ConnectionThread final
{
public:
    enum class Access { Read, Write };
    // Runs on the thread: the open connection, or the reason it could not be opened.
    using Task = std::function<void(const QSqlDatabase &db, const QString &openError)>;

    // `name` names the thread and the connection (for a debugger and the logs); the connection
    // waits up to `busyMs` for the program's own connection to let go (never scaled by a test
    // clock).
    ConnectionThread(const QString &databasePath, const QString &name, Access access, int busyMs);
    // Runs what is queued, closes the connection on its thread, then stops the thread.
    ~ConnectionThread();
    ConnectionThread(const ConnectionThread &) = delete;
    ConnectionThread &operator=(const ConnectionThread &) = delete;

    // Queues `task` behind the ones before it.
    void post(Task task);

private:
    QThread m_thread;
    ConnectionWorker *m_worker = nullptr;
};

// Runs reads off the thread it lives in, on a ConnectionThread that reads (WAL lets it read
// while the program's connection writes). A later read
// supersedes every earlier one: a superseded read is skipped if it has not started, and its
// result is dropped if it has, so only the newest result is delivered, on the reader's own
// thread. Results are moved from the reading thread to the receiver, never copied.
class BackgroundReader final : public QObject
{
    Q_OBJECT

public:
    // `name` names the thread and the connection (for a debugger and the logs).
    BackgroundReader(const QString &databasePath, const QString &name, QObject *parent = nullptr);
    ~BackgroundReader() override;

    // Calls read(db) on the reader's thread (db: the reader's open connection), then
    // done(ticket, std::move(result)) on this object's thread unless a later read was started
    // meanwhile. When the connection cannot be opened, failed(ticket, error) is emitted
    // instead. Returns the read's ticket (counting up from 1).
    template <typename Read, typename Done> quint64 read(Read read, Done done);

    // A read was started and its result (or failure) has not been delivered yet.
    bool isReading() const;
    // No read was started after the one with this ticket.
    bool isNewest(quint64 ticket) const { return ticket == m_latest->load(); }
    QString databasePath() const { return m_path; }

signals:
    // The reader's connection could not be opened for the read with this ticket.
    void failed(quint64 ticket, const QString &error);

private:
    // Runs on this object's thread with the read's ticket.
    using Delivery = std::function<void(quint64)>;
    // Runs on the reader's thread.
    using Task = std::function<Delivery(const QSqlDatabase &)>;

    quint64 submit(Task task);
    void deliver(quint64 ticket, const Delivery &delivery, const QString &error);

    QString m_path;
    std::unique_ptr<ConnectionThread> m_connection;
    // The newest ticket handed out (read by the worker to skip superseded reads).
    std::shared_ptr<std::atomic<quint64>> m_latest;
    quint64 m_delivered = 0;
};

template <typename Read, typename Done> quint64 BackgroundReader::read(Read read, Done done)
{
    using Result = std::decay_t<std::invoke_result_t<Read &, const QSqlDatabase &>>;
    return submit([read = std::move(read),
                   done = std::move(done)](const QSqlDatabase &db) mutable -> Delivery {
        // Held once, by pointer: the delivery hands it over with a move.
        auto result = std::make_shared<Result>(read(db));
        return [done, result](quint64 ticket) mutable { done(ticket, std::move(*result)); };
    });
}

} // namespace sp
