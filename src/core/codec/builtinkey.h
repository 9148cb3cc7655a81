#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sp {

// The settings the built-in keys are made of. The codecs read no settings: callers pass the
// values of the build's settings in.
struct KeyPieces
{
    QStringList builtInKeyPieces;   // joined and decoded, they give BuiltInKey
    QString storedPasswordConstant; // in the custom base64 alphabet
};

// The program's built-in key: the pieces joined and decoded with CustomBase64Decode (23 bytes
// with the compiled defaults). Only its first 8 bytes reach DES.
QByteArray BuiltInKey(const KeyPieces &pieces);

// The database password: the stored password constant decoded and deciphered under
// BuiltInKey. A secret: never log or show it.
QByteArray DatabasePassword(const KeyPieces &pieces);

// Key of an account's stored password: BuiltInKey + CustomBase64Encode(user name in GBK) +
// the stored password constant. In effect the first 8 bytes of BuiltInKey for every account.
QByteArray AccountCipherKey(const QByteArray &userNameGbk, const KeyPieces &pieces);

} // namespace sp
