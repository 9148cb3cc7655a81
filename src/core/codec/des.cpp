#include "core/codec/des.h"

#include <nettle/des.h>

#include <array>

namespace sp {

namespace {

des_ctx makeContext(const QByteArray &key)
{
    std::array<uint8_t, DES_KEY_SIZE> raw{};
    for (qsizetype i = 0; i < qMin<qsizetype>(key.size(), DES_KEY_SIZE); ++i)
        raw[static_cast<size_t>(i)] = static_cast<uint8_t>(key.at(i));
    // Parity bits are not part of the key here; fixing them keeps arbitrary bytes acceptable to
    // any nettle that still checks them. des_set_key returns 0 for weak keys but sets them all
    // the same, and a weak key is still a key the user may have chosen.
    des_fix_parity(raw.size(), raw.data(), raw.data());
    des_ctx ctx;
    (void)des_set_key(&ctx, raw.data());
    return ctx;
}

} // namespace

DesEncryptResult DesEncryptText(const QByteArray &plain, const QByteArray &key)
{
    DesEncryptResult result;
    if (!plain.isEmpty() && plain.back() == '\0') {
        result.error = QStringLiteral("Error: the last char is NULL char.");
        return result;
    }
    QByteArray padded = plain;
    if (padded.size() % DES_BLOCK_SIZE != 0)
        padded.append(DES_BLOCK_SIZE - padded.size() % DES_BLOCK_SIZE, '\0');
    const des_ctx ctx = makeContext(key);
    result.cipher.resize(padded.size());
    // ECB: nettle's des_encrypt treats a longer buffer block by block, each on its own.
    des_encrypt(&ctx, static_cast<size_t>(padded.size()),
                reinterpret_cast<uint8_t *>(result.cipher.data()),
                reinterpret_cast<const uint8_t *>(padded.constData()));
    result.ok = true;
    return result;
}

QByteArray DesDecryptText(const QByteArray &cipher, const QByteArray &key)
{
    const qsizetype whole = cipher.size() - cipher.size() % DES_BLOCK_SIZE;
    QByteArray plain(whole, '\0');
    if (whole > 0) {
        const des_ctx ctx = makeContext(key);
        des_decrypt(&ctx, static_cast<size_t>(whole), reinterpret_cast<uint8_t *>(plain.data()),
                    reinterpret_cast<const uint8_t *>(cipher.constData()));
    }
    qsizetype end = plain.size();
    while (end > 0 && plain.at(end - 1) == '\0')
        --end;
    plain.truncate(end);
    return plain;
}

} // namespace sp
