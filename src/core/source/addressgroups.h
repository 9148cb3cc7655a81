#pragma once

#include "core/source/addresslist.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace sp {

struct AddressGroup
{
    qint64 id = 0;
    QString name;
};

// The named groups of one list kind and the stored choice of ticked groups (NM 4 / NM 5).
class AddressGroups final
{
public:
    // The group box text holds at most this many characters.
    static constexpr int kMaxFilterLength = 255;

    AddressGroups(const QSqlDatabase &db, ListKind kind) : m_db(db), m_kind(kind) {}

    // In the order the table gives them, names trimmed.
    std::vector<AddressGroup> groups() const;
    std::optional<qint64> idOf(const QString &name) const;
    bool isGroupOfKind(qint64 id) const;

    ListResult create(const QString &name) const;
    // An unchanged name is no change (ok, no message); only letter case changed is a rename.
    ListResult rename(const QString &oldName, const QString &newName) const;
    // Deletes the addresses of the named groups, then the groups, in one transaction.
    ListResult remove(const QStringList &names) const;
    static QString removeQuestion(const QString &boxText);

    // Whether ticking `name` after `ticked` keeps the box text within its length.
    static bool canTick(const QStringList &ticked, const QString &name);
    // The stored ticked names that still name a group, in stored order; the setting is
    // rewritten with them, as the box does when it restores its ticks.
    QStringList restoreTicked() const;
    // Stores the box text; false when it is too long or the database refused it.
    bool storeTicked(const QStringList &ticked) const;

private:
    ListResult checkName(const QString &name, const QString &emptyMessage, qint64 exceptId) const;

    QSqlDatabase m_db;
    ListKind m_kind;
};

} // namespace sp
