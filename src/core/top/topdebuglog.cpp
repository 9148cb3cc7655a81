#include "core/top/topdebuglog.h"

#include "core/base/sessionmask.h"

namespace sp {

namespace {

TopDebugLog::Sink &sink()
{
    static TopDebugLog::Sink s;
    return s;
}

} // namespace

void TopDebugLog::setSink(Sink s)
{
    sink() = std::move(s);
}

bool TopDebugLog::isActive()
{
    return bool(sink());
}

void TopDebugLog::append(const QString &text)
{
    if (sink())
        sink()(MaskSessionKeys(text));
}

} // namespace sp
