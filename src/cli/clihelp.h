#pragma once

#include <QString>

namespace sp::cli {

// The one source of the program's help: `stockpilot-cli --help` prints it as text and
// `stockpilot-cli --man-page PAGE` as the manual pages stockpilot-cli(1) and stockpilot(1)
// that the build installs, so the pages say what --help says.
class CliHelp final
{
public:
    CliHelp() = delete;

    // What --help prints (and a bare call prints on stderr).
    static QString text();
    // The manual page PAGE ("stockpilot-cli" or "stockpilot") in roff; empty for another name.
    static QString manPage(const QString &page, const QString &version);
};

} // namespace sp::cli
