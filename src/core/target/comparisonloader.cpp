#include "core/target/comparisonloader.h"

#include "core/db/backgroundreader.h"

namespace sp {

ComparisonLoader::ComparisonLoader(const QString &databasePath, QObject *parent)
    : QObject(parent),
      m_reader(new BackgroundReader(databasePath, QStringLiteral("ComparisonLoader"), this))
{
    qRegisterMetaType<sp::ComparisonQuery>();
    qRegisterMetaType<std::shared_ptr<sp::ComparisonList::Result>>();
    connect(m_reader, &BackgroundReader::failed, this,
            [this](quint64 ticket, const QString &error) {
                auto result = std::make_shared<ComparisonList::Result>();
                result->outcome = ComparisonList::Outcome::Failed;
                result->error = error;
                emit loaded(ticket, std::move(result));
            });
}

ComparisonLoader::~ComparisonLoader() = default;

quint64 ComparisonLoader::load(const ComparisonQuery &query)
{
    return m_reader->read(
        [query](const QSqlDatabase &db) {
            return std::make_shared<ComparisonList::Result>(ComparisonList(db).build(query));
        },
        [this](quint64 ticket, std::shared_ptr<ComparisonList::Result> &&result) {
            emit loaded(ticket, std::move(result));
        });
}

bool ComparisonLoader::isLoading() const
{
    return m_reader->isReading();
}

} // namespace sp
