#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace sp::sim {

// application/x-www-form-urlencoded reading, tolerant the way web servers are: raw spaces and
// raw UTF-8 bytes pass through, "+" is a space, a broken %-escape stays as written.
class FormData final
{
public:
    using RawPairs = QList<QPair<QByteArray, QByteArray>>;

    static QByteArray percentDecode(const QByteArray &in);
    static RawPairs parse(const QByteArray &text);
    static QList<QPair<QString, QString>> parseUtf8(const QByteArray &text);
    static QByteArray value(const RawPairs &pairs, const QByteArray &name);
};

} // namespace sp::sim
