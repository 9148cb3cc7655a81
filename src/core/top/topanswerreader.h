#pragma once

#include "core/top/toptext.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace sp {

// Fields of one item, one SKU or of the answer itself, by element name. Each value is the
// text of its own element (entities decoded); a field the answer lacks reads as empty.
class TopFields final
{
public:
    QString value(const QString &name) const
    {
        const qsizetype i = indexOf(name);
        return i < 0 ? QString() : m_fields.at(i).second;
    }
    bool contains(const QString &name) const { return indexOf(name) >= 0; }
    bool isEmpty() const { return m_fields.isEmpty(); }
    // The first element of a name wins, as for a text search from the top.
    void insertFirst(const QString &name, const QString &value);

private:
    // An item has a dozen fields: a list searched in order costs far less than a hash table
    // per item. Past kIndexFrom fields (a hostile answer) an index keeps lookups constant.
    static constexpr qsizetype kIndexFrom = 32;
    qsizetype indexOf(const QString &name) const;

    QList<std::pair<QString, QString>> m_fields;
    QHash<QString, qsizetype> m_index;
};

struct TopItem
{
    TopFields fields;      // the item's own fields, wherever they stand inside <item>
    QList<TopFields> skus; // one per <sku>, in document order
};

struct TopItemList
{
    TopFields head; // fields outside every item (total_results, ...)
    QList<TopItem> items;
};

// Everything one walk over an answer finds: whether it could be read, its root element, the
// first num_iid and the item list. Made together with the decoding, off the window's thread,
// so a job reads a large answer without walking it again.
struct TopReading
{
    QString failure; // why the answer cannot be read; empty when it was read
    QString root;    // name of the root element
    bool hasNumIid = false;
    QString numIid;   // the first <num_iid> anywhere, trimmed
    TopItemList list; // as readItemList() gives it

    bool ok() const { return failure.isEmpty(); }
};

// Reads gateway answers with a strict streaming XML parser. An answer that is not XML, is
// cut short, nests absurdly deep or is very large yields nothing at all, with a reason the
// job puts after its message prefix.
class TopAnswerReader final
{
public:
    static constexpr int kMaxDepth = kMaxAnswerDepth;
    static constexpr qsizetype kMaxChars = 32 * 1024 * 1024;

    TopAnswerReader() = delete;

    // Every <item> and, inside it, every <sku> with their fields, taken element by element:
    // the text of one value never stands in for another field or another item. Returns false
    // and leaves `out` empty when the answer cannot be read; `reason` then says why.
    static bool readItemList(const QString &text, TopItemList &out, QString *reason = nullptr);
    // The same list from a reading made earlier.
    static bool readItemList(const TopReading &reading, TopItemList &out,
                             QString *reason = nullptr);

    // All that an answer yields, in one walk; safe on any thread.
    static TopReading read(const QString &text);

    // One line per element in document order, for the debug log: "item" and "sku" followed by
    // 54 hyphens, nothing for the list containers, "<name>=" + text for every other element
    // (empty when it holds other elements). Empty, with a reason, when unreadable.
    static QStringList flatten(const QString &text, QString *reason = nullptr);

    // Whether the text is the method's own success answer (root element named after the
    // method: taobao.item.quantity.update answers item_quantity_update_response) and, when
    // numIid is given, names that item. A write counts as done only on such an answer.
    static bool isAnswerTo(const QString &text, const QString &method,
                           const QString &numIid = QString());
    static bool isAnswerTo(const TopReading &reading, const QString &method,
                           const QString &numIid = QString());
};

// The flattened lines joined with CR LF.
QString FlattenXmlResponse(const QString &text);

} // namespace sp
