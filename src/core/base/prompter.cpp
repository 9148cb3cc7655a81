#include "core/base/prompter.h"

#include "core/shell/scriptedprompter.h"

namespace sp {

namespace {
Prompter *g_prompter = nullptr;
} // namespace

Prompter &prompter()
{
    // Until the GUI installs its own, nothing is shown: a silent prompter keeps headless tools
    // from dereferencing null and tests can always read what would have been said.
    static ScriptedPrompter fallback;
    return g_prompter ? *g_prompter : fallback;
}

void setPrompter(Prompter *p)
{
    g_prompter = p;
}

} // namespace sp
