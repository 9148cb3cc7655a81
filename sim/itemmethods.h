#pragma once

#include "gateway.h"

#include <QByteArray>

namespace sp::sim {

struct MethodResult
{
    QByteArray body;
    int errorCode = 0;
};

// The item methods of the gateway: reads of item lists and writes of quantities, prices and
// listed state. Writes change the world, so the next read sees them.
class ItemMethods final
{
public:
    struct MethodDef
    {
        const char *name;
        bool needsSession;
        MethodResult (*run)(Call &call);
    };

    static const MethodDef *find(const QString &method);
};

} // namespace sp::sim
