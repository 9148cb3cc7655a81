#pragma once

#include <QByteArray>
#include <QString>

namespace sp {

// GB18030, the national superset of GBK: every Unicode character has a form, and the
// characters GBK holds keep their GBK bytes, so a spreadsheet that reads GBK reads such a file
// alike. Files the program writes for other programs use it, so no text is lost on the way.
class Gb18030 final
{
public:
    Gb18030() = delete;

    // The text in GB18030 (glibc iconv); a lone surrogate is written as U+FFFD.
    static QByteArray encode(const QString &text);
};

} // namespace sp
