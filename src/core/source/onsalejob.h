#pragma once

#include "core/jobs/batchjob.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace sp {

// Fills the target address list from the logged-in shop: asks for the items on sale page by
// page (200 a page, a pause between pages), stops on a short page and only then replaces the
// account's rows of the target list, all in one transaction. Any other end (an error answer,
// an unreadable page, a dropped connection, a cancel) leaves the list as it was.
class OnSaleJob final : public BatchJob
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 200;
    static constexpr int kPausePerPageMs = 1000;
    static constexpr int kListKind = 1;

    explicit OnSaleJob(QObject *parent = nullptr);

    // The group the rows go to (Uniqid of a target group; 0 when none was found).
    void setGroupKey(qint64 key) { m_groupKey = key; }
    qint64 groupKey() const { return m_groupKey; }
    // Item page prefix the id is appended to for detail_url.
    void setItemPageUrl(const QString &prefix) { m_itemPageUrl = prefix; }
    void setDatabase(const QSqlDatabase &db) { m_db = db; }

    // Uniqid of the target group of that name, 0 when there is none.
    static qint64 targetGroupKey(const QSqlDatabase &db, const QString &groupName);

    // Items counted so far in this run and the total the shop last announced.
    int runningTotal() const { return m_running; }
    QString announcedTotal() const { return m_announced; }
    // Rows written by the last completed run.
    int rowsWritten() const { return m_written; }

    static QString commandName() { return QStringLiteral("下载当前店铺销售中列表"); }

signals:
    // The panel caption after each stored page.
    void captionChanged(const QString &caption);

protected:
    QStringList keys() override;
    TopRequest request(const QStringList &batch) override;
    Stored store(const QStringList &batch, const TopAnswer &answer, QString *message) override;
    bool finish(QString *message) override;
    void discard() override;
    QString captionFor(const JobProgress &progress) const override;
    QString completionMessage() const override;

private:
    struct Row
    {
        QString numIid, nick, approveStatus, title, outerId;
    };
    QString caption() const;

    QSqlDatabase m_db;
    qint64 m_groupKey = 0;
    QString m_itemPageUrl;
    QList<Row> m_stage;
    int m_running = 0;
    QString m_announced;
    int m_written = 0;
    bool m_pageStored = false;
};

} // namespace sp
