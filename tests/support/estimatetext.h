#pragma once

// Confirmation questions end with the run's estimate ("约 N 个请求, 预计 M 分钟", or "预计不到
// 1 分钟" for a short run); tests of a
// command's flow compare the question without it and check the line on its own.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace sp::test {

inline const QRegularExpression &estimateLine()
{
    static const QRegularExpression line(
        QStringLiteral("\\r\\n约 (\\d+) 个请求, 预计 ?(?:不到 )?(\\d+) 分钟$"));
    return line;
}

// The requests the text's estimate line names; -1 when it has none.
inline int estimatedRequests(const QString &text)
{
    const QRegularExpressionMatch m = estimateLine().match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The texts with the estimate line taken off those that have one.
inline QStringList withoutEstimates(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts) {
        QString plain = t;
        out << plain.remove(estimateLine());
    }
    return out;
}

} // namespace sp::test
