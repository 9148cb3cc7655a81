#include "updatetext.h"

#include <QList>
#include <QStringList>

namespace upd {

namespace {

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

std::optional<quint16> number(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > 5)
        return std::nullopt;
    uint value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + uint(c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    return quint16(value);
}

enum class Body { Valid, Invalid, Incomplete };

// The marker body starting at `start`: digits and dots ended by NUL.
Body markerBody(QByteArrayView bytes, qsizetype start, VersionNumber *out)
{
    qsizetype end = start;
    while (end < bytes.size() && bytes[end] != '\0') {
        const char c = bytes[end];
        if ((c < '0' || c > '9') && c != '.')
            return Body::Invalid;
        if (end - start >= MarkerScanner::kMaxBody)
            return Body::Invalid;
        ++end;
    }
    if (end >= bytes.size())
        return Body::Incomplete;
    // Parsing trims blanks, so a body that is only digits and dots is taken as it stands.
    const auto v = VersionNumber::parse(bytes.sliced(start, end - start));
    if (!v)
        return Body::Invalid;
    *out = *v;
    return Body::Valid;
}

} // namespace

std::optional<VersionNumber> VersionNumber::parse(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    const QByteArrayView trimmed = text.sliced(begin, end - begin);
    VersionNumber v;
    qsizetype from = 0;
    for (int i = 0; i < 4; ++i) {
        qsizetype dot = trimmed.indexOf('.', from);
        if (i == 3) {
            if (dot >= 0)
                return std::nullopt;
            dot = trimmed.size();
        } else if (dot < 0) {
            return std::nullopt;
        }
        const auto n = number(trimmed.sliced(from, dot - from));
        if (!n)
            return std::nullopt;
        v.parts[size_t(i)] = *n;
        from = dot + 1;
    }
    return v;
}

QString VersionNumber::text() const
{
    return QString::number(parts[0]) + QLatin1Char('.') + QString::number(parts[1]) +
           QLatin1Char('.') + QString::number(parts[2]) + QLatin1Char('.') +
           QString::number(parts[3]);
}

bool isNewer(const std::optional<VersionNumber> &installed, const VersionNumber &offered)
{
    return !installed || *installed < offered;
}

QString sizeText(qint64 bytes)
{
    const double kb = double(bytes) / 1024;
    const QString text = bytes < 1048576
                             ? QString::asprintf("%8.2f", kb) + QStringLiteral("KB)")
                             : QString::asprintf("%8.2f", kb / 1024) + QStringLiteral("MB)");
    return QLatin1Char('(') + text.trimmed();
}

QString joinAddress(const QString &base, const QString &path)
{
    QString left = base;
    while (left.endsWith(QLatin1Char('/')))
        left.chop(1);
    QString right = path;
    while (right.startsWith(QLatin1Char('/')))
        right.remove(0, 1);
    return left + QLatin1Char('/') + right;
}

void MarkerScanner::feed(QByteArrayView block)
{
    if (m_found || block.isEmpty())
        return;
    const QByteArray bytes = m_tail + block.toByteArray();
    const QByteArrayView all(bytes);
    qsizetype at = all.indexOf(prefix());
    while (at >= 0) {
        VersionNumber v;
        switch (markerBody(all, at + prefix().size(), &v)) {
        case Body::Valid:
            m_found = v;
            m_tail.clear();
            return;
        case Body::Incomplete:
            // Nothing after an unfinished marker can be a marker of its own.
            m_tail = bytes.mid(at);
            return;
        case Body::Invalid:
            break;
        }
        at = all.indexOf(prefix(), at + 1);
    }
    // A prefix may start in the last bytes and go on in the next block.
    m_tail = bytes.right(prefix().size() - 1);
}

std::optional<VersionNumber> MarkerScanner::scan(QByteArrayView bytes)
{
    MarkerScanner s;
    s.feed(bytes);
    s.finish();
    return s.version();
}

QByteArray parsePublisherKey(const QString &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        return {};
    return decoded.decoded;
}

} // namespace upd
