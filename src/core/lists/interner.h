#pragma once

#include <QSet>
#include <QString>
#include <QVariant>

namespace sp {

// Keeps each distinct text of a large list once: the rows of an item repeat its title, codes
// and account, and colours, sizes, property texts and quantities repeat across items, so a
// list of 100,000 rows holds a small fraction of the texts it shows. Only for columns whose
// values repeat: a unique column would only grow the set.
class Interner
{
public:
    QString operator()(const QString &text)
    {
        if (text.isEmpty())
            return {};
        const auto it = m_seen.constFind(text);
        if (it != m_seen.constEnd())
            return *it;
        m_seen.insert(text);
        return text;
    }
    QString operator()(const QVariant &value) { return (*this)(value.toString()); }

private:
    QSet<QString> m_seen;
};

} // namespace sp
