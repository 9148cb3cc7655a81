#pragma once

#include <QString>

namespace sp::cli {

class Context;

// One command of the program: its first word, one line of usage after that word, whether it
// needs a GUI application (an offscreen page), and the handler that parses its own words.
struct Command
{
    const char *name;
    const char *usage;
    bool needsGui;
    int (*run)(Context &context);
};

// The command of that first word, or nullptr.
const Command *FindCommand(const QString &name);
// Every command's usage, one per line: the program's help.
QString CommandsUsage();

} // namespace sp::cli
