// DES of stored texts: deciphering any bytes under any key, and enciphering then deciphering
// gives the plain text back.
#include "fuzzsupport.h"

#include "core/codec/des.h"

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: the key's length (0..15, keys longer than 8 are cut); then key and text.
    const qsizetype keyLength = qMin<qsizetype>(data[0] & 0x0F, qsizetype(size) - 1);
    const QByteArray key = fuzz::bytes(data + 1, static_cast<size_t>(keyLength));
    const QByteArray text = fuzz::bytes(data + 1 + keyLength, size - 1 - size_t(keyLength));

    const QByteArray plain = DesDecryptText(text, key);
    fuzz::check(plain.size() <= text.size() - text.size() % 8, "deciphering grew the text");
    fuzz::check(plain.isEmpty() || plain.back() != '\0', "a trailing NUL survived");

    const DesEncryptResult enc = DesEncryptText(text, key);
    const bool endsInNul = !text.isEmpty() && text.back() == '\0';
    fuzz::check(enc.ok != endsInNul, "refusal does not match a trailing NUL");
    fuzz::check(enc.ok == enc.error.isEmpty(), "result and error disagree");
    if (enc.ok) {
        fuzz::check(enc.cipher.size() % 8 == 0, "cipher is not whole blocks");
        fuzz::check(DesDecryptText(enc.cipher, key) == text, "round trip changed the text");
    }
    return 0;
}
