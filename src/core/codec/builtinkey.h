#pragma once

#include <QByteArray>

namespace sp {

// The program's built-in key: the configured pieces joined and decoded with
// CustomBase64Decode (23 bytes with the compiled defaults). Only its first 8 bytes reach DES.
QByteArray BuiltInKey();

// The database password: the stored password constant decoded and deciphered under
// BuiltInKey. A secret: never log or show it.
QByteArray DatabasePassword();

// Key of an account's stored password: BuiltInKey + CustomBase64Encode(user name in GBK) +
// the stored password constant. In effect the first 8 bytes of BuiltInKey for every account.
QByteArray AccountCipherKey(const QByteArray &userNameGbk);

} // namespace sp
