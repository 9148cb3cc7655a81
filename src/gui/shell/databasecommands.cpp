#include "gui/shell/databasecommands.h"

#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/datamodule.h"
#include "core/db/dberror.h"
#include "core/db/maintenance.h"

#include <QDir>
#include <QFileInfo>

namespace sp {

bool OpenDataModuleAsking(const AppConfig &config, Prompter &prompter,
                          const QString &programDisplayName)
{
    QString notice;
    const Database::OpenResult result = OpenDataModule(config, &notice);
    switch (result.status) {
    case Database::Status::Ok:
        for (const QString &text : {result.notice, notice}) {
            if (!text.isEmpty())
                prompter.warn(text);
        }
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
    // A damaged file is not built on: what can be read is offered a new file instead.
    if (const QString fault = CheckIntegrity(db); !fault.isEmpty()) {
        const QString path = db.databaseName();
        if (!prompter.ask(Prompter::tipCaption(),
                          DamagedDatabaseText(path, fault) +
                              QStringLiteral("\r\n\r\n是否把能读出的数据复制到新文件? 损坏的文件"
                                             "不会被改动, 下次启动时改名保留在旁边."),
                          PromptIcon::Warning))
            return;
        const RecoveryResult copied = RecoverDatabase(db, path);
        if (!copied.ok) {
            prompter.message(Prompter::errorCaption(),
                             QStringLiteral("无法复制数据: ") + copied.message, PromptIcon::Error);
            return;
        }
        prompter.info(
            QStringLiteral("已把能读出的数据复制到新文件 %1 (%2 个表, %3 行%4).\r\n"
                           "请重新启动程序: 新文件将接替损坏的文件, 损坏的文件改名为 "
                           "\"%5\" 之类的名字保留.")
                .arg(QDir::toNativeSeparators(copied.newFile))
                .arg(copied.tables)
                .arg(copied.rows)
                .arg(copied.tablesCut > 0
                         ? QStringLiteral(", 其中 %1 个表有读不出的行").arg(copied.tablesCut)
                         : QString())
                .arg(QFileInfo(DamagedFilePath(path)).fileName()));
        return;
    }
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
