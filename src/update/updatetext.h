#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <compare>
#include <optional>

// The readers of what Update gets from outside: the server's version text, the version marker
// inside a program file, the publisher key. Plain functions without Qt's event machinery, so
// the fuzz targets compile this file on its own.
namespace upd {

// Four numbers of 0..65535, compared number by number.
struct VersionNumber
{
    std::array<quint16, 4> parts{};

    // The text with every leading and trailing byte of code 0..32 removed must be four
    // decimal numbers of 0..65535 joined by "." (at most five digits each); else nothing.
    static std::optional<VersionNumber> parse(QByteArrayView text);
    QString text() const;

    auto operator<=>(const VersionNumber &) const = default;
};

// The text the program file's marker gives: "0" for a file without one.
inline QString versionText(const std::optional<VersionNumber> &v)
{
    return v ? v->text() : QStringLiteral("0");
}

// An update is offered when the server's version is newer than the installed one; a missing
// or unmarked program (no version) is older than any version.
bool isNewer(const std::optional<VersionNumber> &installed, const VersionNumber &offered);

// "(1.50MB)" or "(512.00KB)": below 1048576 bytes in KB, else in MB, two decimals.
QString sizeText(qint64 bytes);

// base + path with exactly one "/" between them, whatever base ends with.
QString joinAddress(const QString &base, const QString &path);

// The version marker of a program file: "SPVERSION:" a.b.c.d NUL, the first well-formed one
// wins. Fed block by block, so a marker cut by a read boundary is still found.
class MarkerScanner
{
public:
    static QByteArrayView prefix() { return "SPVERSION:"; }
    // Longest body a marker can have: four five-digit numbers and three dots.
    static constexpr qsizetype kMaxBody = 23;

    void feed(QByteArrayView block);
    // After the last block: a marker still waiting for its end does not count.
    void finish() { m_tail.clear(); }
    std::optional<VersionNumber> version() const { return m_found; }

    // The whole scan over bytes in memory.
    static std::optional<VersionNumber> scan(QByteArrayView bytes);

private:
    QByteArray m_tail;
    std::optional<VersionNumber> m_found;
};

// The publisher's Ed25519 public key as configured: base64 of its 32 bytes. Empty when the
// text is not one.
QByteArray parsePublisherKey(const QString &text);

} // namespace upd
