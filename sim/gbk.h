#pragma once

#include <QByteArray>
#include <QString>

namespace sp::sim {

// The shop sites speak GBK (code page 936); glibc's iconv does the conversion.
class Gbk final
{
public:
    static QByteArray encode(const QString &text);  // characters without a GBK form become '?'
    static QString decode(const QByteArray &bytes); // broken sequences are skipped
};

} // namespace sp::sim
