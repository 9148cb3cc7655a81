// The tips file: whatever the file holds (another program's text, a cut-off write), and
// whatever page text the tips thread wrote into it.
#include "fuzzsupport.h"

#include "core/codec/gbk.h"
#include "core/shell/tipsfile.h"

using namespace sp;

namespace {

void parse(const QByteArray &bytes)
{
    const TipsFile::Content c = TipsFile::parse(bytes);
    fuzz::check(!c.caption.contains(QLatin1Char('\n')) && !c.caption.contains(QLatin1Char('\r')),
                "the caption spans lines");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    parse(fuzz::bytes(data, size));
    // The thread writes the page in GBK with a closing line break.
    parse(Gbk::encode(fuzz::utf8(data, size) + QStringLiteral("\r\n")));
    return 0;
}
