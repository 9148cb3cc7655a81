#pragma once

#include <QString>

namespace sp {

// Where this build comes from: the commit it was built from and that commit's date, written
// at build time (build/generated/buildinfo.cpp). "unknown" outside a git checkout.
class BuildInfo final
{
public:
    BuildInfo() = delete;

    static QString commit();
    static QString date();
    // "1.0.0.0 (commit 46b2efc, 2026-12-17)": what stockpilot-cli --version and the about box
    // show for a program of that version.
    static QString versionLine(const QString &version);
};

} // namespace sp
