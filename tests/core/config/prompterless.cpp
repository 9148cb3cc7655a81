// Asks a question with no prompter installed: the program has to stop with the reason.
#include "core/base/prompter.h"

#include <cstdio>

int main()
{
    const bool yes = sp::prompter().askYesNo(QStringLiteral("还在吗?"));
    std::printf("answered %d\n", yes ? 1 : 0);
    return 0;
}
