#include "core/lists/listcompare.h"

#include "core/base/texthelpers.h"
#include "core/codec/gbk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace sp {

namespace {

QByteArray lowerAscii(QByteArray bytes)
{
    for (char &c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return bytes;
}

// Nearest integer, halves to the even neighbour.
double roundHalfEven(double v)
{
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff > 0.5)
        return f + 1;
    if (diff < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1;
}

int compareBytes(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const int c = n > 0 ? std::memcmp(a.constData(), b.constData(), size_t(n)) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// An optional '-', digits, and an optional '.' followed by digits; blanks around allowed.
bool readDecimal(const QString &text, SortKey &k)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        ++i;
    QByteArray whole, fraction;
    for (; i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128; ++i)
        whole.append(char(t.at(i).unicode()));
    if (i < t.size() && t.at(i) == QLatin1Char('.')) {
        ++i;
        for (; i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128; ++i)
            fraction.append(char(t.at(i).unicode()));
        if (fraction.isEmpty())
            return false;
    }
    if (i != t.size() || whole.isEmpty())
        return false;
    qsizetype lead = 0;
    while (lead < whole.size() && whole.at(lead) == '0')
        ++lead;
    whole.remove(0, lead);
    while (!fraction.isEmpty() && fraction.endsWith('0'))
        fraction.chop(1);
    k.decimal = true;
    // -0 and 0 are one value.
    k.negative = negative && (!whole.isEmpty() || !fraction.isEmpty());
    k.whole = whole;
    k.fraction = fraction;
    return true;
}

// Magnitudes: more whole digits is larger, then digit by digit (fractions without trailing
// zeros compare as texts).
int compareMagnitude(const SortKey &a, const SortKey &b)
{
    if (a.whole.size() != b.whole.size())
        return a.whole.size() < b.whole.size() ? -1 : 1;
    if (const int c = compareBytes(a.whole, b.whole))
        return c;
    return compareBytes(a.fraction, b.fraction);
}

int compareDecimals(const SortKey &a, const SortKey &b)
{
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    const int c = compareMagnitude(a, b);
    return a.negative ? -c : c;
}

} // namespace

SortKey MakeSortKey(const QString &text, SortRule rule)
{
    SortKey k;
    k.bytes = lowerAscii(Gbk::encode(text));
    if (rule == SortRule::Decimal) {
        readDecimal(text, k);
        return k;
    }
    if (rule == SortRule::Numbers && IsPlainNumber(text)) {
        k.number = true;
        bool ok = false;
        const double v = roundHalfEven(text.toDouble(&ok));
        k.fits = ok && v <= double(std::numeric_limits<qint32>::max());
        if (k.fits) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%.10d", static_cast<int>(v));
            k.padded = QByteArray(buf);
        }
    }
    return k;
}

int CompareSortKeys(const SortKey &a, const SortKey &b)
{
    // Under the Decimal rule the order is total: numbers first, then the other texts. (Only
    // that rule sets `decimal`; one column is sorted under one rule.)
    if (a.decimal && b.decimal)
        return compareDecimals(a, b);
    if (a.decimal != b.decimal)
        return a.decimal ? -1 : 1;
    if (a.number && b.number) {
        if (!a.fits || !b.fits)
            return 0;
        return compareBytes(a.padded, b.padded);
    }
    return compareBytes(a.bytes, b.bytes);
}

int CompareListItems(const ListRow &a, const ListRow &b, int column, bool ascending, SortRule rule)
{
    const int c = CompareSortKeys(MakeSortKey(a.cell(column - 1), rule),
                                  MakeSortKey(b.cell(column - 1), rule));
    return ascending ? c : -c;
}

std::vector<int> SortOrder(const std::vector<ListRow> &rows, int column, bool ascending,
                           SortRule rule)
{
    std::vector<SortKey> keys;
    keys.reserve(rows.size());
    for (const ListRow &r : rows)
        keys.push_back(MakeSortKey(r.cell(column - 1), rule));
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // A merge sort: the out-of-range rule makes "equal" non-transitive, which a quicksort may
    // not survive.
    std::stable_sort(order.begin(), order.end(), [&keys, ascending](int x, int y) {
        const int c = CompareSortKeys(keys[size_t(x)], keys[size_t(y)]);
        return ascending ? c < 0 : c > 0;
    });
    return order;
}

} // namespace sp
