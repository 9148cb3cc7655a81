#include "cli/clicommands.h"

#include "cli/clicontext.h"

#include <iterator>

namespace sp::cli {

// Each command lives in a file of its own; one line here makes it known.
int RunAccount(Context &context);
int RunAddress(Context &context);
int RunList(Context &context);
int RunStatus(Context &context);
int RunLogin(Context &context);
int RunDownload(Context &context);
int RunCompare(Context &context);
int RunUpload(Context &context);
int RunSync(Context &context);
int RunHistoryCommand(Context &context);
int RunDoctor(Context &context);

namespace {

const Command kCommands[] = {
    {"account", "account add NAME | account passwd NAME | account list | account remove NAME",
     false, RunAccount},
    {"address",
     "address add source|target URL... [--group NAME] | address list source|target | "
     "address remove source|target ID... | "
     "address harvest source|target SHOP_URL --type N [--keyword TEXT] [--group NAME]",
     false, RunAddress},
    {"list",
     "list import price|stock FILE [--append] | list show price|stock | list clear price|stock",
     false, RunList},
    {"status", "status", false, RunStatus},
    {"login", "login --account NAME [--price-rights] [--timeout SECONDS]", true, RunLogin},
    {"download",
     "download source [--group NAME]... | download target --account NAME [--by list|codes|onsale] "
     "[--group NAME]",
     false, RunDownload},
    {"compare", "compare --account NAME [--assoc N] [--view MODE]", false, RunCompare},
    {"upload",
     "upload stock|price --account NAME [--mode full|incremental] [--assoc N] [--view MODE] "
     "[--dry-run] [--yes] [--override-guards]",
     false, RunUpload},
    {"sync", "sync --account NAME [--once | --every MINUTES] [--override-guards]", false, RunSync},
    {"history",
     "history [--account NAME] [--job JOB] | history show RUN | history export RUN FILE | "
     "history undo RUN [--yes] [--override-guards]",
     false, RunHistoryCommand},
    {"doctor", "doctor --account NAME", false, RunDoctor},
};

} // namespace

const Command *FindCommand(const QString &name)
{
    for (const Command &c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

QString CommandsUsage()
{
    QString text;
    for (const Command &c : kCommands)
        text +=
            QStringLiteral("  stockpilot-cli ") + QString::fromUtf8(c.usage) + QLatin1Char('\n');
    return text;
}

} // namespace sp::cli
