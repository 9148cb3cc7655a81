#include "core/shell/programversion.h"

#include <QFile>
#include <QList>

namespace sp {

namespace {

// The dotted numbers after one marker, or an empty text when they are not four parts of
// 0..65535 ended by NUL. The reader's own search literal (marker directly followed by NUL)
// therefore never counts.
QString versionAt(const QByteArray &bytes, qsizetype start)
{
    qsizetype end = start;
    while (end < bytes.size() && end - start < 24) {
        const char c = bytes.at(end);
        if (c == '\0')
            break;
        if ((c < '0' || c > '9') && c != '.')
            return {};
        ++end;
    }
    if (end >= bytes.size() || bytes.at(end) != '\0')
        return {};
    const QList<QByteArray> parts = bytes.mid(start, end - start).split('.');
    if (parts.size() != 4)
        return {};
    QStringList out;
    for (const QByteArray &p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        if (!ok || p.isEmpty() || p.size() > 5 || v > 65535)
            return {};
        out.append(QString::number(v));
    }
    return out.join(QLatin1Char('.'));
}

} // namespace

QString ProgramVersion::parse(const QByteArray &bytes)
{
    const QByteArray marker = markerPrefix();
    qsizetype at = bytes.indexOf(marker);
    while (at >= 0) {
        const QString v = versionAt(bytes, at + marker.size());
        if (!v.isEmpty())
            return v;
        at = bytes.indexOf(marker, at + 1);
    }
    return QStringLiteral("0");
}

QString ProgramVersion::read(const QString &filePath)
{
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("0");
    // Read in blocks with an overlap longer than any marker, so one cut at a block end
    // cannot hide it.
    constexpr qsizetype kBlock = 1 << 20;
    constexpr qsizetype kOverlap = 64;
    QByteArray tail;
    while (!f.atEnd()) {
        const QByteArray block = f.read(kBlock);
        if (block.isEmpty())
            break;
        const QByteArray window = tail + block;
        const QString v = parse(window);
        if (v != QStringLiteral("0"))
            return v;
        tail = window.right(kOverlap);
    }
    return QStringLiteral("0");
}

} // namespace sp
