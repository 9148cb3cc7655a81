// The version marker scan over a program file: any bytes, read in any block sizes, give the
// same answer as one scan of the whole, and that answer is a version of four numbers.
#include "fuzzsupport.h"

#include "updatetext.h"

using namespace upd;
namespace fuzz = sp::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the block size of the second reading.
    const qsizetype block = 1 + data[0] % 37;
    const QByteArray bytes = fuzz::bytes(data + 1, size - 1);
    const std::optional<VersionNumber> whole = MarkerScanner::scan(bytes);
    MarkerScanner s;
    for (qsizetype at = 0; at < bytes.size(); at += block)
        s.feed(QByteArrayView(bytes).sliced(at, qMin(block, bytes.size() - at)));
    s.finish();
    fuzz::check(s.version() == whole, "block reads and one read disagree");
    if (whole) {
        const QByteArray marker = QByteArrayLiteral("SPVERSION:");
        fuzz::check(bytes.contains(marker), "a version without a marker");
        fuzz::check(VersionNumber::parse(whole->text().toLatin1()) == whole,
                    "a version that does not read back");
    }
    return 0;
}
