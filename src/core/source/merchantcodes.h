#pragma once

#include "core/source/addresslist.h"

#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace sp {

// Cuts a merchant code from the end of a title, scanning characters from the last: letters,
// digits and the separators space - / _ are code-like; leading separators are skipped, other
// characters are passed over until the code begins and end it afterwards.
QString AutoProcessOuter_ID(const QString &title);

// The commands that give addresses a custom main merchant code (outer_id2).
class MerchantCodes final
{
public:
    MerchantCodes(const QSqlDatabase &db, ListKind kind) : m_db(db), m_kind(kind) {}

    // Empties both codes.
    ListResult clear(const QList<qint64> &ids) const;
    // Marks the rows as having no code ("null").
    ListResult setNone(const QList<qint64> &ids) const;
    // Sets both codes of one row to the trimmed entry unless another row of the kind has it.
    ListResult setCustom(qint64 id, const QString &entry) const;
    // "VD" and the row's key in ten digits, zero-filled.
    ListResult generate(const QList<qint64> &ids) const;
    // The trimmed custom code of the first source row with the same title; rows with no such
    // source row are left as they are and counted in `left`.
    ListResult fromSourceTitles(const QList<qint64> &ids) const;
    // The code cut from each row's title, written also when empty. `codes` receives
    // (id, code) in the order of `ids`.
    ListResult cutFromTitles(const QList<qint64> &ids,
                             std::vector<std::pair<qint64, QString>> *codes = nullptr) const;

    static QString clearQuestion(int count, const QString &focusedUrl);
    static QString setNoneQuestion(int count);
    static QString generateQuestion(int count);
    static QString fromSourceTitlesQuestion(int count);
    static QString cutFromTitlesQuestion();
    static QString customCaption(const QString &detailUrl);

private:
    QSqlDatabase m_db;
    ListKind m_kind;
};

} // namespace sp
