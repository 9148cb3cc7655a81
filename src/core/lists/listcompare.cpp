#include "core/lists/listcompare.h"

#include "core/codec/gbk.h"
#include "core/db/sqlhelpers.h"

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

} // namespace

SortKey MakeSortKey(const QString &text, SortRule rule)
{
    SortKey k;
    k.bytes = lowerAscii(Gbk::encode(text));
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
