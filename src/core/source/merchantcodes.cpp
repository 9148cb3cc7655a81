#include "core/source/merchantcodes.h"

#include "core/base/texthelpers.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace sp {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('/') ||
           c == QLatin1Char('_');
}

bool isCodeLike(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           isSeparator(c);
}

const QString kClearName = QStringLiteral("清除商家编码");

} // namespace

QString AutoProcessOuter_ID(const QString &title)
{
    QString result;
    bool collecting = false;
    for (qsizetype i = title.size() - 1; i >= 0; --i) {
        const QChar c = title.at(i);
        if (isCodeLike(c)) {
            if (!collecting && isSeparator(c))
                continue;
            result.prepend(c);
            collecting = true;
        } else if (collecting) {
            break;
        }
    }
    return result;
}

ListResult MerchantCodes::clear(const QList<qint64> &ids) const
{
    if (ids.isEmpty())
        return {false, QStringLiteral("请选择要清除的项")};
    ListResult r;
    r.ok = ExecForIds(m_db,
                      QStringLiteral("update TB_URL set outer_id = '', outer_id2 = '' "
                                     "where Tag = ? and Uniqid in %ids"),
                      ids, {tagOf(m_kind)}, &r.changed, &r.message);
    return r;
}

ListResult MerchantCodes::setNone(const QList<qint64> &ids) const
{
    if (ids.isEmpty())
        return {false, QStringLiteral("请选择项")};
    ListResult r;
    r.ok = ExecForIds(m_db,
                      QStringLiteral("update TB_URL set outer_id2 = 'null' "
                                     "where Tag = ? and Uniqid in %ids"),
                      ids, {tagOf(m_kind)}, &r.changed, &r.message);
    return r;
}

ListResult MerchantCodes::setCustom(qint64 id, const QString &entry) const
{
    const QString code = Trim(entry);
    if (code.isEmpty())
        return {false, QStringLiteral("自定义商家编码不能为空,请重新输入.")};
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral(
        "select count(*) from TB_URL where Tag = ? and Uniqid <> ? and "
        "coalesce(outer_id2, '') = ? collate nocase and lower(outer_id2) <> 'null'"));
    q.addBindValue(tagOf(m_kind));
    q.addBindValue(id);
    q.addBindValue(code);
    if (!q.exec() || !q.next())
        return {false, q.lastError().text()};
    if (q.value(0).toInt() > 0) {
        return {false, QStringLiteral("自定义商家编码失败,原因:\"%1\"商家编码已存在.").arg(code)};
    }
    QSqlQuery u(m_db);
    u.prepare(QStringLiteral(
        "update TB_URL set outer_id = ?, outer_id2 = ? where Tag = ? and Uniqid = ?"));
    u.addBindValue(code);
    u.addBindValue(code);
    u.addBindValue(tagOf(m_kind));
    u.addBindValue(id);
    if (!u.exec())
        return {false, u.lastError().text()};
    return {true, QString(), u.numRowsAffected()};
}

ListResult MerchantCodes::generate(const QList<qint64> &ids) const
{
    if (ids.isEmpty())
        return {false, QStringLiteral("请选择项")};
    ListResult r;
    r.ok = ExecForIds(m_db,
                      QStringLiteral("update TB_URL set outer_id2 = printf('VD%010d', Uniqid) "
                                     "where Tag = ? and Uniqid in %ids"),
                      ids, {tagOf(m_kind)}, &r.changed, &r.message);
    return r;
}

ListResult MerchantCodes::fromSourceTitles(const QList<qint64> &ids) const
{
    if (ids.isEmpty())
        return {false, QStringLiteral("请选择项")};
    // One statement: the source titles are grouped once (the first row of a title, by key,
    // gives the code), where a look-up per row would scan the source list for every row. Text
    // equality is the database's own; a NULL title matches nothing, and a row without a match
    // keeps its code.
    ListResult r;
    r.ok = ExecForIds(m_db,
                      QStringLiteral("update TB_URL set outer_id2 = s.code from "
                                     "(select title, trim(coalesce(outer_id2, '')) as code, "
                                     "min(Uniqid) from TB_URL where Tag = 0 and title is not null "
                                     "group by title) as s "
                                     "where TB_URL.title = s.title and TB_URL.Tag = ? "
                                     "and TB_URL.Uniqid in %ids"),
                      ids, {tagOf(m_kind)}, &r.changed, &r.message);
    if (!r.ok)
        return r;
    r.left = int(ids.size()) - r.changed;
    r.message = r.left == 0 ? QStringLiteral("完成,共生成 %1 项，请确认.").arg(r.changed)
                            : QStringLiteral("完成,共生成 %1 项，另有 %2 项未找到相同标题的源宝贝,"
                                             "商家编码未改变，请确认.")
                                  .arg(r.changed)
                                  .arg(r.left);
    return r;
}

ListResult MerchantCodes::cutFromTitles(const QList<qint64> &ids,
                                        std::vector<std::pair<qint64, QString>> *codes) const
{
    if (ids.isEmpty())
        return {false, QStringLiteral("请选择要处理的项")};
    QSqlDatabase db = m_db;
    if (!db.transaction())
        return {false, db.lastError().text()};
    QSqlQuery read(db);
    read.setForwardOnly(true);
    QSqlQuery write(db);
    bool ok = read.prepare(QStringLiteral("select Uniqid, title from TB_URL where Tag = ? and "
                                          "Uniqid in ") +
                           IdSetSql()) &&
              write.prepare(QStringLiteral("update TB_URL set outer_id2 = "
                                           "json_extract(j.value, '$[1]') from json_each(?) as j "
                                           "where TB_URL.Uniqid = json_extract(j.value, '$[0]')"));
    QHash<qint64, QString> titles;
    if (ok) {
        read.addBindValue(tagOf(m_kind));
        read.addBindValue(IdSetParam(ids));
        ok = read.exec();
        while (ok && read.next())
            titles.insert(read.value(0).toLongLong(), read.value(1).toString());
    }
    // The codes go in as one JSON array of [key, code] pairs: one statement for any number of
    // rows. An empty code is stored as empty text.
    std::vector<std::pair<qint64, QString>> out;
    QJsonArray pairs;
    for (qint64 id : ids) {
        const auto title = titles.constFind(id);
        if (title == titles.constEnd())
            continue;
        const QString code = Trim(AutoProcessOuter_ID(Trim(title.value())));
        pairs.append(QJsonArray{id, code.isNull() ? QStringLiteral("") : code});
        out.emplace_back(id, code);
    }
    int changed = 0;
    if (ok && !pairs.isEmpty()) {
        write.addBindValue(QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact)));
        ok = write.exec();
        changed = ok ? write.numRowsAffected() : 0;
    }
    if (!ok || !db.commit()) {
        QString error =
            read.lastError().isValid() ? read.lastError().text() : write.lastError().text();
        if (error.isEmpty())
            error = db.lastError().text();
        db.rollback();
        return {false, error};
    }
    if (codes)
        *codes = std::move(out);
    return {true, QString(), changed};
}

QString MerchantCodes::clearQuestion(int count, const QString &focusedUrl)
{
    if (count == 1)
        return QStringLiteral("是否要对: %1 进行 \"%2\" 操作?").arg(focusedUrl, kClearName);
    return QStringLiteral("是否要对选中的 %1 个项进行 \"%2\" 操作?").arg(count).arg(kClearName);
}

QString MerchantCodes::setNoneQuestion(int count)
{
    return QStringLiteral("是否要将选中的 %1 个项主商家编码设为空?").arg(count);
}

QString MerchantCodes::generateQuestion(int count)
{
    return QStringLiteral("是否要将选中的 %1 个项批量生成主商家编码?").arg(count);
}

QString MerchantCodes::fromSourceTitlesQuestion(int count)
{
    return QStringLiteral("是否要将选中的 %1 个项-与源标题关联生成自定义商家编码?").arg(count);
}

QString MerchantCodes::cutFromTitlesQuestion()
{
    return QStringLiteral("是否要 选中项自动截取标题中商家编码 ?\r\n"
                          "(软件处理逻辑：自动根据标题从右到左进行识别是否为字母、数字及- _ / "
                          "空格，如遇到非以上内容即结束)");
}

QString MerchantCodes::customCaption(const QString &detailUrl)
{
    return QStringLiteral("自定义商家编码 URL:") + detailUrl;
}

} // namespace sp
