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

class ListVisitor final : public Visitor
{
public:
    TopItemList list;

    void start(const QString &name, int depth) override
    {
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
        if (hasChildren || depth == m_itemDepth || depth == m_skuDepth)
            return;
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

class RootVisitor final : public Visitor
{
public:
    QString root;
    QString numIid;
    bool sawNumIid = false;

    void start(const QString &name, int depth) override
    {
        if (depth == 1)
            root = name;
    }
    void value(const QString &name, int, const QString &text, bool hasChildren) override
    {
        if (!sawNumIid && !hasChildren && name == u"num_iid") {
            sawNumIid = true;
            numIid = text.trimmed();
        }
    }
    void end(int) override {}
};

} // namespace

void TopFields::insertFirst(const QString &name, const QString &value)
{
    if (!m_values.contains(name))
        m_values.insert(name, value);
}

bool TopAnswerReader::readItemList(const QString &text, TopItemList &out, QString *reason)
{
    out = TopItemList();
    ListVisitor visitor;
    const Failure failure = walk(text, visitor);
    if (failure != Failure::None) {
        if (reason)
            *reason = reasonText(failure);
        return false;
    }
    out = std::move(visitor.list);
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
    QString expected = method;
    if (expected.startsWith(QLatin1String("taobao.")))
        expected.remove(0, 7);
    expected.replace(QLatin1Char('.'), QLatin1Char('_'));
    expected += QLatin1String("_response");
    RootVisitor visitor;
    if (walk(text, visitor) != Failure::None || visitor.root != expected)
        return false;
    return numIid.isEmpty() || (visitor.sawNumIid && visitor.numIid == numIid.trimmed());
}

QString FlattenXmlResponse(const QString &text)
{
    const QStringList lines = TopAnswerReader::flatten(text);
    return lines.isEmpty() ? QString()
                           : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace sp
