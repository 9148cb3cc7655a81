#include "publishersignature.h"

#include <QFile>

#include <nettle/eddsa.h>

namespace upd {

namespace {

bool verifyBytes(const uchar *message, qint64 length, const QByteArray &publicKey,
                 const QByteArray &signature)
{
    if (publicKey.size() != PublisherSignature::kKeySize ||
        signature.size() != PublisherSignature::kSignatureSize || length < 0)
        return false;
    return ed25519_sha512_verify(reinterpret_cast<const uint8_t *>(publicKey.constData()),
                                 size_t(length), message,
                                 reinterpret_cast<const uint8_t *>(signature.constData())) == 1;
}

} // namespace

bool PublisherSignature::verify(const QByteArray &message, const QByteArray &publicKey,
                                const QByteArray &signature)
{
    return verifyBytes(reinterpret_cast<const uchar *>(message.constData()), message.size(),
                       publicKey, signature);
}

bool PublisherSignature::verifyFile(const QString &path, const QByteArray &publicKey,
                                    const QByteArray &signature)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    if (size == 0)
        return verifyBytes(reinterpret_cast<const uchar *>(""), 0, publicKey, signature);
    // Ed25519 hashes the whole message twice; a mapped file spares a copy of the program.
    const uchar *mapped = f.map(0, size);
    if (!mapped)
        return false;
    const bool ok = verifyBytes(mapped, size, publicKey, signature);
    f.unmap(const_cast<uchar *>(mapped));
    return ok;
}

} // namespace upd
