#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// What the targets share: the input as Qt types, and a check that ends the run the way a
// sanitizer does, so libFuzzer keeps the input that broke a reader's promise.
namespace sp::fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The input as text the way a network answer or page arrives (UTF-8; broken sequences
// become U+FFFD).
inline QString utf8(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The input as raw UTF-16 code units, so lone surrogates and every other unit reach the
// reader too (an odd last byte is dropped).
inline QString utf16(const uint8_t *data, size_t size)
{
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, static_cast<size_t>(text.size()) * 2);
    return text;
}

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

} // namespace sp::fuzz
