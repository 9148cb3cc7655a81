#pragma once

#include "core/top/topcontext.h"

#include <QString>

#include <functional>
#include <optional>

namespace sp::cli {

class Context;

// The seller's context for the run's account (its stored session); nullopt after the reason
// was printed.
using SellerContextFor =
    std::function<std::optional<TopContext>(Context &context, const QString &account)>;

// `stockpilot-cli history undo RUN [--yes]`: the history command hands over when its first
// word is "undo" (context.words() starts with it). Reads the shop, prints what would be
// written back and what is skipped, asks on a terminal unless --yes (refused when stdin is no
// terminal), writes, reads back and prints the result. The exit code.
int RunHistoryUndo(Context &context, const SellerContextFor &seller);

} // namespace sp::cli
