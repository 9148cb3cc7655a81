#include "core/base/prompter.h"

#include <QtGlobal>

namespace sp {

namespace {
Prompter *g_prompter = nullptr;
} // namespace

Prompter &prompter()
{
    // A box nobody sees would answer every question with "No" behind the user's back: without
    // a prompter the program stops here with the reason.
    if (!g_prompter)
        qFatal("No prompter is installed: the GUI (or the test) must call setPrompter() before "
               "anything is shown to or asked of the user");
    return *g_prompter;
}

void setPrompter(Prompter *p)
{
    g_prompter = p;
}

} // namespace sp
