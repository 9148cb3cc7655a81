#pragma once

#include "core/target/comparison.h"

#include <functional>

class QWidget;

namespace sp {

// What the two check tools need of the main window.
struct CheckToolsHost
{
    // The comparison list's query as the window's boxes stand: the association choice, the
    // account box text and _chkNoOuter_id.
    std::function<ComparisonQuery()> query;
    std::function<void(QWidget *)> applyColours; // the main window's colours for menus, buttons
};

} // namespace sp
