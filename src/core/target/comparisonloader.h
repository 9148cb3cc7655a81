#pragma once

#include "core/target/comparison.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace sp {

class ComparisonWorker;

// Builds the comparison list off the GUI thread, through a connection of its own to the
// database file (WAL lets it read while the program's connection writes), and hands the result
// to the thread the loader lives in.
class ComparisonLoader final : public QObject
{
    Q_OBJECT

public:
    explicit ComparisonLoader(const QString &databasePath, QObject *parent = nullptr);
    ~ComparisonLoader() override;

    // A later load supersedes: only the newest result is delivered. Returns the load's ticket.
    quint64 load(const ComparisonQuery &query);
    bool isLoading() const;

signals:
    // The result is handed over, not copied: a receiver that keeps the rows moves them out,
    // so a large list is never held twice.
    void loaded(quint64 ticket, std::shared_ptr<sp::ComparisonList::Result> result);

private:
    void deliver(quint64 ticket, std::shared_ptr<ComparisonList::Result> result);

    QThread m_thread;
    ComparisonWorker *m_worker = nullptr;
    // The newest ticket handed out (read by the worker to skip superseded loads) and the
    // newest delivered.
    std::shared_ptr<std::atomic<quint64>> m_latest;
    quint64 m_delivered = 0;
};

} // namespace sp

Q_DECLARE_METATYPE(sp::ComparisonQuery)
Q_DECLARE_METATYPE(std::shared_ptr<sp::ComparisonList::Result>)
