#pragma once

#include <QString>

#include <functional>

namespace sp {

// Where request bodies and answers go for the hidden debug log. The main window sets a sink
// while its log is visible and clears it when hidden, so nothing is formatted otherwise.
// Session keys are masked before any text leaves here. GUI thread only.
class TopDebugLog final
{
public:
    using Sink = std::function<void(const QString &)>;

    TopDebugLog() = delete;

    static void setSink(Sink sink);
    static bool isActive();
    static void append(const QString &text);
};

} // namespace sp
