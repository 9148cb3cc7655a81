#include "core/top/topanswerreader.h"

#include <QXmlStreamReader>

namespace sp {

namespace {

// What a walk over an answer sees, in document order. value() comes once per element: at
// its first child element (hasChildren, empty text) or at its end with its whole text, so an
// element's value always precedes whatever it holds.
class Visitor
{
public:
    virtual ~Visitor() = default;
    virtual void start(const QString &name, int depth) = 0;
    virtual void value(const QString &name, int depth, const QString &text, bool hasChildren) = 0;
    virtual void end(int depth) = 0;
};

enum class Failure { None, NotXml, Truncated, TooDeep, TooLarge };

QString reasonText(Failure failure)
{
    switch (failure) {
    case Failure::NotXml:
        return QStringLiteral("应答数据不是有效的XML");
    case Failure::Truncated:
        return QStringLiteral("应答数据不完整");
    case Failure::TooDeep:
        return QStringLiteral("应答数据层次过深");
    case Failure::TooLarge:
        return QStringLiteral("应答数据过大");
    case Failure::None:
        break;
    }
    return {};
}

Failure walk(const QString &text, Visitor &visitor)
{
    if (text.size() > TopAnswerReader::kMaxChars)
        return Failure::TooLarge;
    struct Frame
    {
        QString name;
        QString text;
        bool reported = false;
    };
    QList<Frame> stack;
    bool sawRoot = false;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!stack.isEmpty() && !stack.last().reported) {
                stack.last().reported = true;
                visitor.value(stack.last().name, int(stack.size()), QString(), true);
            }
            if (stack.size() >= TopAnswerReader::kMaxDepth)
                return Failure::TooDeep;
            stack.append(Frame{xml.name().toString(), QString(), false});
            sawRoot = true;
            visitor.start(stack.last().name, int(stack.size()));
            break;
        case QXmlStreamReader::Characters:
            if (!stack.isEmpty() && !stack.last().reported)
                stack.last().text += xml.text();
            break;
        case QXmlStreamReader::EndElement: {
            const int depth = int(stack.size());
            const Frame f = stack.takeLast();
            if (!f.reported)
                visitor.value(f.name, depth, f.text, false);
            visitor.end(depth);
            break;
        }
        // The gateway never sends a document type; one in an answer is no answer of ours,
        // and refusing it keeps entity tricks out.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return Failure::NotXml;
        default:
            break;
        }
    }
    if (xml.hasError())
        return xml.error() == QXmlStreamReader::PrematureEndOfDocumentError ? Failure::Truncated
                                                                            : Failure::NotXml;
    return sawRoot ? Failure::None : Failure::Truncated;
}

const QString kItem = QStringLiteral("item");
const QString kSku = QStringLiteral("sku");

// The item list, the root and the first num_iid in one walk.
class ReadingVisitor final : public Visitor
{
public:
    TopReading reading;

    void start(const QString &name, int depth) override
    {
        if (depth == 1)
            reading.root = name;
        TopItemList &list = reading.list;
        if (m_itemDepth == 0 && name == kItem) {
            m_itemDepth = depth;
            list.items.append(TopItem());
        } else if (m_itemDepth > 0 && m_skuDepth == 0 && name == kSku) {
            m_skuDepth = depth;
            list.items.last().skus.append(TopFields());
        }
    }
    void value(const QString &name, int depth, const QString &text, bool hasChildren) override
    {
        if (hasChildren)
            return;
        if (!reading.hasNumIid && name == u"num_iid") {
            reading.hasNumIid = true;
            reading.numIid = text.trimmed();
        }
        if (depth == m_itemDepth || depth == m_skuDepth)
            return;
        TopItemList &list = reading.list;
        if (m_skuDepth > 0)
            list.items.last().skus.last().insertFirst(name, text);
        else if (m_itemDepth > 0)
            list.items.last().fields.insertFirst(name, text);
        else
            list.head.insertFirst(name, text);
    }
    void end(int depth) override
    {
        if (depth == m_skuDepth)
            m_skuDepth = 0;
        if (depth == m_itemDepth)
            m_itemDepth = 0;
    }

private:
    int m_itemDepth = 0;
    int m_skuDepth = 0;
};

class FlattenVisitor final : public Visitor
{
public:
    QStringList lines;

    void start(const QString &name, int) override
    {
        if (name == kItem || name == kSku)
            lines.append(name + QString(54, QLatin1Char('-')));
    }
    void value(const QString &name, int, const QString &text, bool hasChildren) override
    {
        static const QStringList silent{kItem,
                                        kSku,
                                        QStringLiteral("items_list_get_response"),
                                        QStringLiteral("items"),
                                        QStringLiteral("list"),
                                        QStringLiteral("skus")};
        if (!silent.contains(name))
            lines.append(QLatin1Char('<') + name + QStringLiteral(">=") +
                         (hasChildren ? QString() : text));
    }
    void end(int) override {}
};

} // namespace

qsizetype TopFields::indexOf(const QString &name) const
{
    if (m_fields.size() > kIndexFrom)
        return m_index.value(name, -1);
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).first == name)
            return i;
    return -1;
}

void TopFields::insertFirst(const QString &name, const QString &value)
{
    if (contains(name))
        return;
    m_fields.append({name, value});
    if (m_fields.size() == kIndexFrom + 1) {
        for (qsizetype i = 0; i < m_fields.size(); ++i)
            m_index.insert(m_fields.at(i).first, i);
    } else if (m_fields.size() > kIndexFrom + 1) {
        m_index.insert(name, m_fields.size() - 1);
    }
}

TopReading TopAnswerReader::read(const QString &text)
{
    ReadingVisitor visitor;
    const Failure failure = walk(text, visitor);
    if (failure != Failure::None) {
        TopReading unreadable;
        unreadable.failure = reasonText(failure);
        return unreadable;
    }
    return std::move(visitor.reading);
}

bool TopAnswerReader::readItemList(const QString &text, TopItemList &out, QString *reason)
{
    return readItemList(read(text), out, reason);
}

bool TopAnswerReader::readItemList(const TopReading &reading, TopItemList &out, QString *reason)
{
    if (!reading.ok()) {
        out = TopItemList();
        if (reason)
            *reason = reading.failure;
        return false;
    }
    out = reading.list;
    return true;
}

QStringList TopAnswerReader::flatten(const QString &text, QString *reason)
{
    FlattenVisitor visitor;
    const Failure failure = walk(text, visitor);
    if (failure != Failure::None) {
        if (reason)
            *reason = reasonText(failure);
        return {};
    }
    return visitor.lines;
}

bool TopAnswerReader::isAnswerTo(const QString &text, const QString &method, const QString &numIid)
{
    return isAnswerTo(read(text), method, numIid);
}

bool TopAnswerReader::isAnswerTo(const TopReading &reading, const QString &method,
                                 const QString &numIid)
{
    QString expected = method;
    if (expected.startsWith(QLatin1String("taobao.")))
        expected.remove(0, 7);
    expected.replace(QLatin1Char('.'), QLatin1Char('_'));
    expected += QLatin1String("_response");
    if (!reading.ok() || reading.root != expected)
        return false;
    return numIid.isEmpty() || (reading.hasNumIid && reading.numIid == numIid.trimmed());
}

QString FlattenXmlResponse(const QString &text)
{
    const QStringList lines = TopAnswerReader::flatten(text);
    return lines.isEmpty() ? QString()
                           : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace sp
