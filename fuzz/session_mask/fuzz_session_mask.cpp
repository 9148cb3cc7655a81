// Session masking of the debug log: whatever the text, no character of a session value is
// left after any spelling of "session=", and nothing else changes.
#include "fuzzsupport.h"

#include "core/base/sessionmask.h"

using namespace sp;

namespace {

void mask(const QString &text)
{
    const QString out = MaskSessionKeys(text);
    fuzz::check(out.size() == text.size(), "masking changed the length");
    const QString key = QStringLiteral("session=");
    for (qsizetype at = out.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
         at = out.indexOf(key, at + 1, Qt::CaseInsensitive)) {
        for (qsizetype i = at + key.size(); i < out.size(); ++i) {
            const QChar c = out.at(i);
            if (c == QLatin1Char('&') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                break;
            fuzz::check(c == QLatin1Char('*'), "a session value is left in the clear");
        }
    }
    for (qsizetype i = 0; i < out.size(); ++i)
        fuzz::check(out.at(i) == text.at(i) || out.at(i) == QLatin1Char('*'),
                    "masking changed a character into something else than '*'");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    mask(fuzz::utf8(data, size));
    mask(fuzz::utf16(data, size));
    return 0;
}
