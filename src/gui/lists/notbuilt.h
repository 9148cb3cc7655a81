#pragma once

#include <QString>

namespace sp {

// What a command whose job is not built yet says, on its tool tip and when it is asked.
inline QString NotBuiltText()
{
    return QStringLiteral("此功能尚未完成");
}

} // namespace sp
