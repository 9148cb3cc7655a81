#include "core/source/addressgroups.h"

#include "core/base/texthelpers.h"
#include "core/db/settings.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace sp {

namespace {

TextSetting filterSetting(ListKind kind)
{
    return kind == ListKind::Source ? Setting::SourceGroups : Setting::TargetGroups;
}

QString clashMessage(const QString &name)
{
    return QLatin1Char('"') + name + QStringLiteral("\"该组已存在,请重新输入组名.");
}

} // namespace

std::vector<AddressGroup> AddressGroups::groups() const
{
    std::vector<AddressGroup> out;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("select Uniqid, GroupName from TB_Groups where Tag = ?"));
    q.addBindValue(tagOf(m_kind));
    if (!q.exec())
        return out;
    while (q.next())
        out.push_back({q.value(0).toLongLong(), Trim(q.value(1).toString())});
    return out;
}

std::optional<qint64> AddressGroups::idOf(const QString &name) const
{
    const QString wanted = Trim(name);
    for (const AddressGroup &g : groups()) {
        if (g.name == wanted)
            return g.id;
    }
    return std::nullopt;
}

bool AddressGroups::isGroupOfKind(qint64 id) const
{
    for (const AddressGroup &g : groups()) {
        if (g.id == id)
            return true;
    }
    return false;
}

ListResult AddressGroups::checkName(const QString &name, const QString &emptyMessage,
                                    qint64 exceptId) const
{
    if (name.isEmpty())
        return {false, emptyMessage};
    // The stored filter joins names with commas, so a comma would split the name.
    if (name.contains(QLatin1Char(',')))
        return {false, QStringLiteral("组名不能包含逗号(,),请重新输入组名.")};
    if (name.size() > kMaxFilterLength) {
        return {false,
                QStringLiteral("组名不能超过%1个字符,请重新输入组名.").arg(kMaxFilterLength)};
    }
    for (const AddressGroup &g : groups()) {
        if (g.id != exceptId && g.name.compare(name, Qt::CaseInsensitive) == 0)
            return {false, clashMessage(name)};
    }
    return {};
}

ListResult AddressGroups::create(const QString &rawName) const
{
    const QString name = Trim(rawName);
    ListResult r = checkName(name, QStringLiteral("新建失败,组名不能为空."), -1);
    if (!r.ok)
        return r;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("insert into TB_Groups (GroupName, Tag) values (?, ?)"));
    q.addBindValue(name);
    q.addBindValue(tagOf(m_kind));
    if (!q.exec())
        return {false, q.lastError().text()};
    return {true, QStringLiteral("新建组完成,请确认."), 1};
}

ListResult AddressGroups::rename(const QString &oldName, const QString &rawNewName) const
{
    const QString name = Trim(rawNewName);
    const auto id = idOf(oldName);
    if (!id)
        return {false, QStringLiteral("请选择组.(如果选择多组,将以第一个组为准)")};
    if (name == Trim(oldName))
        return {true, QString(), 0};
    ListResult r = checkName(name, QStringLiteral("修改失败,组名不能为空."), *id);
    if (!r.ok)
        return r;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("update TB_Groups set GroupName = ? where Uniqid = ? and Tag = ?"));
    q.addBindValue(name);
    q.addBindValue(*id);
    q.addBindValue(tagOf(m_kind));
    if (!q.exec())
        return {false, q.lastError().text()};
    return {true, QStringLiteral("修改组名完成,请确认."), q.numRowsAffected()};
}

ListResult AddressGroups::remove(const QStringList &names) const
{
    QList<qint64> ids;
    for (const QString &n : names) {
        if (const auto id = idOf(n))
            ids << *id;
    }
    if (names.isEmpty())
        return {false, QStringLiteral("请选择组.")};
    QSqlDatabase db = m_db;
    if (!db.transaction())
        return {false, db.lastError().text()};
    QSqlQuery urls(db);
    QSqlQuery groupsQuery(db);
    bool ok =
        urls.prepare(QStringLiteral("delete from TB_URL where uGroup = ? and Tag = ?")) &&
        groupsQuery.prepare(QStringLiteral("delete from TB_Groups where Uniqid = ? and Tag = ?"));
    int changed = 0;
    for (qsizetype i = 0; ok && i < ids.size(); ++i) {
        urls.addBindValue(ids.at(i));
        urls.addBindValue(tagOf(m_kind));
        groupsQuery.addBindValue(ids.at(i));
        groupsQuery.addBindValue(tagOf(m_kind));
        ok = urls.exec() && groupsQuery.exec();
        changed += ok ? groupsQuery.numRowsAffected() : 0;
    }
    if (!ok || !db.commit()) {
        QString error =
            urls.lastError().isValid() ? urls.lastError().text() : groupsQuery.lastError().text();
        if (error.isEmpty())
            error = db.lastError().text();
        db.rollback();
        return {false, error};
    }
    return {true, QStringLiteral("删除组完成,请确认."), changed};
}

QString AddressGroups::removeQuestion(const QString &boxText)
{
    return QStringLiteral(
               "是否要删除所选组:\"%1\"\r\n\r\n注意:删除组将会删除该组下所有人员,是否继续?")
        .arg(boxText);
}

bool AddressGroups::canTick(const QStringList &ticked, const QString &name)
{
    QStringList after = ticked;
    after << name;
    return after.join(QLatin1Char(',')).size() <= kMaxFilterLength;
}

QStringList AddressGroups::restoreTicked() const
{
    const Settings settings(m_db);
    const std::vector<AddressGroup> all = groups();
    QStringList found;
    for (const QString &stored :
         SplitText(settings.text(filterSetting(m_kind)), QLatin1Char(','))) {
        const QString name = Trim(stored);
        if (found.contains(name) || !canTick(found, name))
            continue;
        for (const AddressGroup &g : all) {
            if (g.name == name) {
                found << name;
                break;
            }
        }
    }
    storeTicked(found);
    return found;
}

bool AddressGroups::storeTicked(const QStringList &ticked) const
{
    const QString text = ticked.join(QLatin1Char(','));
    if (text.size() > kMaxFilterLength)
        return false;
    return Settings(m_db).setText(filterSetting(m_kind), text);
}

} // namespace sp
