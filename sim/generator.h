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
        // The warehouse items go round the categories the warehouse answer tells apart: delisted
        // by the seller, never listed, planned (list_time planDays ahead, planned times
        // minutes apart), delisted for a violation, sold out (num 0).
        int planDays = 3;
    };
    // Returns an empty text on success.
    static QString write(const QString &folder, const Options &options);
};

} // namespace sp::sim
