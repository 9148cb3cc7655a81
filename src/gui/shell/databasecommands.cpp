#include "gui/shell/databasecommands.h"

#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/datamodule.h"
#include "core/db/maintenance.h"

namespace sp {

bool OpenDataModuleAsking(const AppConfig &config, Prompter &prompter,
                          const QString &programDisplayName)
{
    QString notice;
    const Database::OpenResult result = OpenDataModule(config, &notice);
    switch (result.status) {
    case Database::Status::Ok:
        if (!notice.isEmpty())
            prompter.warn(notice);
        return true;
    case Database::Status::DriverMissing:
        if (prompter.ask(
                Prompter::tipCaption(),
                QStringLiteral("无法正常加载数据,可能SQL CE 驱动未安装，现在是否要处理?\r\n") +
                    result.message,
                PromptIcon::Warning))
            ReportDriver(RegisterDll(config.programFolder), prompter, programDisplayName);
        return false;
    case Database::Status::Failed:
        prompter.message(Prompter::errorCaption(), result.message, PromptIcon::Error);
        return false;
    }
    return false;
}

void RunOptimizeDatabaseCommand(const QSqlDatabase &db, Prompter &prompter)
{
    if (!prompter.askYesNo(QStringLiteral("是否对本机数据库进行优化?")))
        return;
    const MaintenanceResult result = OptimizeDatabase(db);
    if (!result.ok) {
        prompter.message(Prompter::errorCaption(), result.error, PromptIcon::Error);
        return;
    }
    prompter.info(QStringLiteral("完成对本机数据库优化"));
}

void RunInstallDriverCommand(const QString &programFolder, Prompter &prompter,
                             const QString &programDisplayName)
{
    ReportDriver(RegisterDll(programFolder), prompter, programDisplayName);
}

void ReportDriver(bool present, Prompter &prompter, const QString &programDisplayName)
{
    if (present) {
        prompter.info(QStringLiteral("成功安装 SQL CE 驱动,请重新运行") + programDisplayName +
                      QStringLiteral("."));
        return;
    }
    // Nothing can be installed from here: the driver is a plugin of the Qt installation.
    prompter.error(QStringLiteral("没有找到 SQLite 数据库驱动(Qt 的 QSQLITE 插件),请先安装它"
                                  "(Debian: libqt6sql6-sqlite),再重新运行") +
                   programDisplayName + QStringLiteral("."));
}

} // namespace sp
