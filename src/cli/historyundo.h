#pragma once

#include <QString>
#include <QtGlobal>

namespace sp::cli {

class Context;

// `stockpilot-cli history undo RUN [--yes] [--override-guards]`: the history command hands over
// when its first word is "undo" (context.words() starts with it). Reads the shop with the session
// stored for the run's account, prints what would be written back and what is skipped, asks on a
// terminal unless --yes (refused when stdin is no terminal), writes, reads back and prints
// the result (--json: one document). The exit code: 0 done, 1 failed, 2 usage, 3 partly
// written, 4 refused (a run that cannot be undone, no terminal to ask on and no --yes, the
// answer was no, or the guards held the undo).
int RunHistoryUndo(Context &context);

// "There is no run N", for every history command that names one (exit 2).
QString UnknownRunText(qint64 id);

} // namespace sp::cli
