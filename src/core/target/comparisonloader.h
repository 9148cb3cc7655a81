#pragma once

#include "core/target/comparison.h"

#include <QObject>
#include <QString>

#include <memory>

namespace sp {

class BackgroundReader;

// Builds the comparison list off the GUI thread (through a BackgroundReader) and hands the
// result to the thread the loader lives in.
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
    BackgroundReader *m_reader;
};

} // namespace sp

Q_DECLARE_METATYPE(sp::ComparisonQuery)
Q_DECLARE_METATYPE(std::shared_ptr<sp::ComparisonList::Result>)
