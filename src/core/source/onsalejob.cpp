#include "core/source/onsalejob.h"

#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/top/topanswerreader.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace sp {

namespace {

const QString kMethod = QStringLiteral("taobao.items.onsale.get");
const QString kRoot = QStringLiteral("items_onsale_get_response");
const QString kFields = QStringLiteral("nick,approve_status,title,outer_id,num_iid");

QString dbError(const QSqlQuery &q)
{
    return q.lastError().text();
}

} // namespace

OnSaleJob::OnSaleJob(QObject *parent)
    : BatchJob(TopJobKind::OnSaleDownload, parent), m_itemPageUrl(appConfig().itemPageUrl)
{
    setBatchSize(1);
    setPacingMs(kPausePerPageMs);
}

qint64 OnSaleJob::targetGroupKey(const QSqlDatabase &db, const QString &groupName)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Uniqid from TB_Groups where Tag = ? and GroupName = ? "
                             "order by Uniqid limit 1"));
    q.addBindValue(kListKind);
    q.addBindValue(groupName);
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

QStringList OnSaleJob::keys()
{
    return {QStringLiteral("1")};
}

TopRequest OnSaleJob::request(const QStringList &batch)
{
    TopRequest r(kMethod, TopRequest::Session::Seller);
    r.add(QStringLiteral("fields"), kFields)
        .add(QStringLiteral("page_no"), batch.first())
        .add(QStringLiteral("page_size"), QString::number(kPageSize));
    return r;
}

BatchJob::Stored OnSaleJob::store(const QStringList &batch, const TopAnswer &answer,
                                  QString *message)
{
    TopItemList list;
    if (!TopAnswerReader::readItemList(answer.reading, list, message))
        return Stored::Unreadable;
    // Another method's answer (a gateway or proxy mix-up) must not pass for an empty page.
    if (answer.reading.root != kRoot) {
        *message = QStringLiteral("应答不是销售中宝贝列表");
        return Stored::Unreadable;
    }
    const QString page = batch.first();
    if (page == u"1") {
        m_stage.clear();
        m_running = 0;
    }
    m_announced = list.head.value(QStringLiteral("total_results"));
    for (const TopItem &item : std::as_const(list.items)) {
        const TopFields &f = item.fields;
        m_stage.append({f.value(QStringLiteral("num_iid")).trimmed(),
                        f.value(QStringLiteral("nick")), f.value(QStringLiteral("approve_status")),
                        f.value(QStringLiteral("title")), f.value(QStringLiteral("outer_id"))});
    }
    const int count = int(list.items.size());
    m_running += count;
    m_pageStored = true;
    emit captionChanged(caption());
    // Only a full page may have a next one; a short page ends the run whatever the total says.
    if (count == kPageSize)
        enqueue({QString::number(page.toInt() + 1)});
    return Stored::Yes;
}

bool OnSaleJob::finish(QString *message)
{
    QSqlDatabase db = m_db.isValid() ? m_db : Database::connection();
    if (!db.transaction()) {
        *message = db.lastError().text();
        return false;
    }
    auto fail = [&](const QString &text) {
        db.rollback();
        *message = text;
        m_stage.clear();
        return false;
    };
    QSqlQuery del(db);
    del.prepare(QStringLiteral("delete from TB_URL where Tag = ? and nick = ?"));
    del.addBindValue(kListKind);
    del.addBindValue(context().accountName);
    if (!del.exec())
        return fail(dbError(del));

    // An id the list still holds (another account's row) or one met twice while paging (the
    // order shifted between pages) gets one row.
    QSet<QString> present;
    QSqlQuery ids(db);
    ids.prepare(QStringLiteral("select num_iid from TB_URL where Tag = ?"));
    ids.addBindValue(kListKind);
    if (!ids.exec())
        return fail(dbError(ids));
    while (ids.next())
        present.insert(ids.value(0).toString().trimmed());

    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("insert into TB_URL (Tag, uGroup, nick, approve_status, title, "
                               "outer_id, num_iid, detail_url) values (?, ?, ?, ?, ?, ?, ?, ?)"));
    int written = 0;
    for (const Row &r : std::as_const(m_stage)) {
        if (r.numIid.isEmpty() || present.contains(r.numIid))
            continue;
        present.insert(r.numIid);
        ins.addBindValue(kListKind);
        ins.addBindValue(m_groupKey);
        ins.addBindValue(r.nick);
        ins.addBindValue(r.approveStatus);
        ins.addBindValue(r.title);
        ins.addBindValue(r.outerId);
        ins.addBindValue(r.numIid);
        ins.addBindValue(QString(m_itemPageUrl + r.numIid));
        if (!ins.exec())
            return fail(dbError(ins));
        ++written;
    }
    if (!db.commit())
        return fail(db.lastError().text());
    m_written = written;
    m_stage.clear();
    return true;
}

void OnSaleJob::discard()
{
    m_stage.clear();
    m_running = 0;
    m_announced.clear();
    m_pageStored = false;
}

QString OnSaleJob::caption() const
{
    QString c = QStringLiteral("正在下载当前店铺销售中列表...");
    if (m_pageStored)
        c += QStringLiteral("(") + QString::number(m_running) + QStringLiteral("/") + m_announced +
             QStringLiteral(")");
    return c;
}

QString OnSaleJob::captionFor(const JobProgress &progress) const
{
    Q_UNUSED(progress)
    return caption();
}

QString OnSaleJob::completionMessage() const
{
    return QStringLiteral("完成\"") + commandName() + QStringLiteral("\",请确认.");
}

} // namespace sp
