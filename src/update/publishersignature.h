#pragma once

#include <QByteArray>
#include <QString>

namespace upd {

// The publisher's detached Ed25519 signature of a program file: 64 raw bytes, as
// `openssl pkeyutl -sign -rawin` writes them.
class PublisherSignature final
{
public:
    PublisherSignature() = delete;

    static constexpr int kKeySize = 32;
    static constexpr int kSignatureSize = 64;

    // True only when `signature` is a valid signature of the whole file under `publicKey`.
    static bool verifyFile(const QString &path, const QByteArray &publicKey,
                           const QByteArray &signature);
    static bool verify(const QByteArray &message, const QByteArray &publicKey,
                       const QByteArray &signature);
};

} // namespace upd
