#pragma once

#include <QString>

namespace sp::sim {

// Writes a world with a large supplier shop and a matching seller shop, for benchmarks.
class Generator final
{
public:
    struct Options
    {
        int items = 10000;   // per shop
        int skusPerItem = 5; // 0: items without SKUs
        int layout = 0;      // of both shops' search pages
        int warehouse = 0;   // of each shop's items, this many are in the warehouse (instock)
    };
    // Returns an empty text on success.
    static QString write(const QString &folder, const Options &options);
};

} // namespace sp::sim
