// The update server's version text: any body is a version of four numbers of 0..65535 or
// nothing, its text reads back as the same version, and the order is a strict one.
#include "fuzzsupport.h"

#include "updatetext.h"

using namespace upd;
namespace fuzz = sp::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const std::optional<VersionNumber> v = VersionNumber::parse(body);
    if (!v)
        return 0;
    const QString text = v->text();
    fuzz::check(text.size() <= MarkerScanner::kMaxBody, "a version text past the marker's length");
    const std::optional<VersionNumber> again = VersionNumber::parse(text.toLatin1());
    fuzz::check(again && *again == *v, "a version whose text reads back differently");
    fuzz::check(isNewer(std::nullopt, *v), "a version not newer than a missing program");
    fuzz::check(!isNewer(v, *v), "a version newer than itself");
    // The marker of that version is found again, whatever follows it.
    const QByteArray marked = QByteArrayLiteral("SPVERSION:") + text.toLatin1() + '\0' + body;
    const std::optional<VersionNumber> scanned = MarkerScanner::scan(marked);
    fuzz::check(scanned && *scanned == *v, "a marker of a valid version not found");
    return 0;
}
