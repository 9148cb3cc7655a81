#pragma once

#include <QByteArray>
#include <QString>

namespace sp {

// DES in electronic-codebook mode on byte strings (GBK bytes when they come from text).
//
// Key: shorter than 8 bytes is padded with NUL, longer is cut to its first 8 bytes; the
// parity bits play no part, and weak keys (the all-NUL key of an empty text among them) work
// like any other.
// Plain text: padded with NUL to a multiple of 8; an empty text gives an empty cipher. Each
// 8-byte block is enciphered on its own, without an initialisation vector.

struct DesEncryptResult
{
    bool ok = false;
    QByteArray cipher; // empty unless ok
    QString error;     // empty when ok
};

// A plain text ending in NUL cannot be told apart from its padding, so it is refused with the
// error "Error: the last char is NULL char." and no cipher.
DesEncryptResult DesEncryptText(const QByteArray &plain, const QByteArray &key);

// Deciphers every whole 8-byte block (a trailing part shorter than 8 is ignored) and removes
// every NUL from the end. Never fails: a wrong key or damaged input gives meaningless bytes.
QByteArray DesDecryptText(const QByteArray &cipher, const QByteArray &key);

} // namespace sp
