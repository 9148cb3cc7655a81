#include "cli/clihelp.h"

#include "cli/clicommands.h"
#include "cli/clicontext.h"
#include "core/base/buildinfo.h"

#include <QStringList>

namespace sp::cli {

namespace {

struct Entry
{
    const char *term;
    const char *text;
};

const Entry kOptions[] = {
    {"--home DIR", "数据文件夹, 代替 $STOCKPILOT_HOME"},
    {"--ini FILE", "设置文件, 代替 $STOCKPILOT_INI"},
    {"--json", "输出一个 JSON 文档"},
    {"--csv", "行列表输出为 CSV (UTF-8)"},
    {"--quiet, -q", "不显示进度和提示"},
    {"--help, -h", "显示本帮助; 命令之后: 该命令的用法"},
    {"--version", "显示版本, 提交和日期"},
    {"--man-page PAGE", "输出手册页 stockpilot-cli 或 stockpilot (roff 格式)"},
};

const Entry kExitCodes[] = {
    {"0", "完成"},
    {"1", "失败: 出错, 数据文件夹被占用, 店铺无法连接; 没有(再)写入任何东西"},
    {"2", "用法错误: 未知的命令, 子命令, 选项, 账号, 分组或宝贝, 错误的地址或值"},
    {"3", "部分完成: 作业中途停止 (错误回答, Ctrl+C), 之前已有改动"},
    {"4", "被安全规则拒绝"},
};

const Entry kFiles[] = {
    {"StockPilot.ini", "程序旁边的设置文件: 地址和内置值, [Guards] 组的安全限制"},
    {"TBData/TBData.db", "数据文件夹中的数据库"},
    {"StockPilot.lock", "数据文件夹的锁: 同一时间只有一个程序在其上运行作业"},
    {"QXKTips.txt, Error.log", "数据文件夹中的提示文件和提示日志"},
};

const Entry kEnvironment[] = {
    {"STOCKPILOT_HOME", "数据文件夹; 未设置时为程序文件夹, 程序文件夹不可写 (软件包安装) 时为 "
                        "~/.local/share/StockPilot"},
    {"STOCKPILOT_INI", "在程序旁边的 StockPilot.ini 之后读取的设置文件"},
};

QString termColumn(const char *term)
{
    QString t = QStringLiteral("  ") + QString::fromUtf8(term);
    return t.size() < 26 ? t.leftJustified(26) : t + QStringLiteral("  ");
}

QString textTable(const QString &caption, const Entry *begin, const Entry *end)
{
    QString out = caption + QStringLiteral(":\n");
    for (const Entry *e = begin; e != end; ++e)
        out += termColumn(e->term) + QString::fromUtf8(e->text) + QLatin1Char('\n');
    return out;
}

// A line of roff: a leading dot or quote would be read as a request, a backslash as an escape,
// and "-" is a minus sign in options.
QString roff(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

QString roffTable(const char *section, const Entry *begin, const Entry *end)
{
    QString out = QStringLiteral(".SH ") + QLatin1String(section) + QLatin1Char('\n');
    for (const Entry *e = begin; e != end; ++e)
        out += QStringLiteral(".TP\n.B ") + roff(QString::fromUtf8(e->term)) + QLatin1Char('\n') +
               roff(QString::fromUtf8(e->text)) + QLatin1Char('\n');
    return out;
}

QString roffHead(const QString &page, const QString &version, const char *summary)
{
    // No hyphenation and no justification: the page's words stay as --help writes them.
    return QStringLiteral(".TH ") + page.toUpper() + QStringLiteral(" 1 \"") + BuildInfo::date() +
           QStringLiteral("\" \"StockPilot ") + version +
           QStringLiteral("\" \"StockPilot\"\n.nh\n.ad l\n.SH NAME\n") + roff(page) +
           QStringLiteral(" \\- ") + roff(QString::fromUtf8(summary)) + QLatin1Char('\n');
}

QString roffCommon()
{
    return roffTable("FILES", std::begin(kFiles), std::end(kFiles)) +
           roffTable("ENVIRONMENT", std::begin(kEnvironment), std::end(kEnvironment));
}

const char kCliSummary[] = "在同一数据库上运行 StockPilot 的作业, 不开窗口";

} // namespace

QString CliHelp::text()
{
    return QStringLiteral("用法: stockpilot-cli 命令 ... ") + GlobalOptions::usageText() +
           QLatin1Char('\n') + QString::fromUtf8(kCliSummary) + QStringLiteral(".\n\n命令:\n") +
           CommandsUsage() + QLatin1Char('\n') +
           textTable(QStringLiteral("选项"), std::begin(kOptions), std::end(kOptions)) +
           QLatin1Char('\n') +
           textTable(QStringLiteral("退出码"), std::begin(kExitCodes), std::end(kExitCodes)) +
           QLatin1Char('\n') +
           textTable(QStringLiteral("文件"), std::begin(kFiles), std::end(kFiles)) +
           QLatin1Char('\n') +
           textTable(QStringLiteral("环境变量"), std::begin(kEnvironment), std::end(kEnvironment));
}

QString CliHelp::manPage(const QString &page, const QString &version)
{
    if (page == QLatin1String("stockpilot-cli")) {
        QString out = roffHead(page, version, kCliSummary);
        out += QStringLiteral(".SH SYNOPSIS\n.B stockpilot\\-cli\n") +
               roff(QStringLiteral("命令 ... ") + GlobalOptions::usageText()) +
               QStringLiteral("\n.SH DESCRIPTION\n") +
               roff(QStringLiteral("stockpilot-cli 在 StockPilot 的数据库上, 用同样的设置, "
                                   "运行与窗口相同的作业: 用于服务器, cron 或 systemd 定时器. "
                                   "stockpilot-cli 命令 --help 显示一个命令的用法.")) +
               QStringLiteral("\n.SH COMMANDS\n");
        for (const QString &line : CommandsUsage().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out += QStringLiteral(".TP\n") + roff(line.trimmed()) + QLatin1Char('\n');
        out += roffTable("OPTIONS", std::begin(kOptions), std::end(kOptions));
        out += roffTable("EXIT STATUS", std::begin(kExitCodes), std::end(kExitCodes));
        out += roffCommon();
        out += QStringLiteral(".SH SEE ALSO\n.BR stockpilot (1)\n");
        return out;
    }
    if (page == QLatin1String("stockpilot")) {
        QString out = roffHead(page, version, "让网店的库存, 价格和上下架与供货店铺保持一致");
        out += QStringLiteral(".SH SYNOPSIS\n.B stockpilot\n.SH DESCRIPTION\n") +
               roff(QStringLiteral(
                   "StockPilot 下载供货店铺 (源) 和自己的店铺 (目标) 的宝贝, 按关联值配对, "
                   "显示差异, 把库存, 价格和上下架状态写回目标店铺, 也可以按同步计划定时执行. "
                   "帮助菜单的 \"在线升级\" 更新自己拥有的程序文件夹; "
                   "软件包安装的程序由软件包管理器更新. "
                   "没有窗口的同样作业见 stockpilot-cli.")) +
               QLatin1Char('\n');
        out += roffCommon();
        out += QStringLiteral(".SH SEE ALSO\n.BR stockpilot\\-cli (1)\n");
        return out;
    }
    return QString();
}

} // namespace sp::cli
