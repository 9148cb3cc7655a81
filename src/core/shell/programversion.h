#pragma once

#include <QByteArray>
#include <QString>

namespace sp {

// The version of a program file, read from the file itself. Linux executables carry no
// version resource, so the build embeds the marker
//     "SPVERSION:" major "." minor "." release "." build NUL
// (ASCII, each part a decimal number of 0..65535) somewhere in the file. StockPilot and
// Update both scan for it; the first well-formed marker wins. "0" when there is none.
class ProgramVersion final
{
public:
    ProgramVersion() = delete;

    static QString read(const QString &filePath);
    // The same scan over bytes already in memory.
    static QString parse(const QByteArray &bytes);

    static QByteArray markerPrefix() { return QByteArrayLiteral("SPVERSION:"); }
};

} // namespace sp
