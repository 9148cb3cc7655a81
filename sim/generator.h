#pragma once

#include <QString>

namespace sp::sim {

// Writes a world with a large supplier shop and a matching seller shop, for benchmarks.
class Generator final
{
public:
    // skus: SKUs per shop (five per item). Returns an empty text on success.
    static QString write(const QString &folder, int skus);
};

} // namespace sp::sim
