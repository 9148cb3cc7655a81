// An import file as the custom lists read it: every line is yielded once, numbered in order,
// either decoded or with a reason; a line the rule accepts holds fields that fit their columns
// and a number that reads back the same.
#include "fuzzsupport.h"

#include "core/lists/customlist.h"
#include "core/lists/customlistimport.h"

#include <QBuffer>

#include <limits>

using namespace sp;

namespace {

void checkRecord(CustomListKind kind, const QString &text)
{
    QString reason;
    const auto record = ParseCustomLine(kind, text, &reason);
    fuzz::check(record.has_value() == reason.isEmpty(), "a reason without a refusal, or none");
    if (!record)
        return;
    const int texts = kind == CustomListKind::Price ? 1 : 5;
    fuzz::check(record->texts.size() == texts, "a record with the wrong number of texts");
    for (int i = 0; i < texts; ++i) {
        fuzz::check(record->texts.at(i).size() <= CustomList::maxLength(kind, i),
                    "a text longer than its column");
        fuzz::check(!record->texts.at(i).contains(QLatin1Char(',')), "a comma inside a field");
    }
    if (kind == CustomListKind::Price) {
        fuzz::check(record->value >= 0, "a negative price");
        const auto again = ParseCustomPrice(CustomPriceText(record->value), nullptr);
        fuzz::check(again && *again == record->value, "a price that does not read back");
    } else {
        fuzz::check(record->value >= std::numeric_limits<qint32>::min() &&
                        record->value <= std::numeric_limits<qint32>::max(),
                    "a quantity past 32 bits");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = fuzz::bytes(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CustomFileReader reader(&buffer);
    QString error;
    if (!reader.scan(&error)) {
        fuzz::check(!error.isEmpty(), "a refusal without a reason");
        return 0;
    }
    CustomFileLine line;
    int expected = 0;
    while (reader.next(&line)) {
        fuzz::check(line.number == ++expected, "lines out of order");
        fuzz::check(line.error.isEmpty() || line.text.isEmpty(), "a bad line with text");
        fuzz::check(!line.text.contains(QLatin1Char('\n')) &&
                        !line.text.contains(QLatin1Char('\r')),
                    "a line end inside a line");
        if (!line.error.isEmpty())
            continue;
        checkRecord(CustomListKind::Price, line.text);
        checkRecord(CustomListKind::Stock, line.text);
    }
    fuzz::check(reader.error().isEmpty(), "a buffer that failed to read");
    fuzz::check(expected == reader.lineCount(), "a line count unlike the lines read");
    return 0;
}
