#include "core/db/datamodule.h"

#include "core/db/database.h"
#include "core/base/appconfig.h"
#include "core/base/prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>

namespace sp {

void RegisterDll(const QString &programFolder)
{
    // There is no provider to register here: the SQLite driver is a Qt plugin. "Registering"
    // means making Qt look for it again, also in a sqldrivers/ folder beside the program.
    const QString local = QDir(programFolder).absoluteFilePath(QStringLiteral("sqldrivers"));
    if (QDir(local).exists())
        QCoreApplication::addLibraryPath(QDir(programFolder).absolutePath());
    QSqlDatabase::drivers();
}

bool OpenDataModule(const AppConfig &config, Prompter &prompter, const QString &programDisplayName)
{
    const Database::OpenResult result = Database::open(config.databasePath());
    switch (result.status) {
    case Database::Status::Ok:
        return true;
    case Database::Status::DriverMissing:
        if (prompter.ask(
                Prompter::tipCaption(),
                QStringLiteral("无法正常加载数据,可能SQL CE 驱动未安装，现在是否要处理?\r\n") +
                    result.message,
                PromptIcon::Warning)) {
            RegisterDll(config.programFolder);
            prompter.info(QStringLiteral("成功安装 SQL CE 驱动,请重新运行") + programDisplayName +
                          QStringLiteral("."));
        }
        return false;
    case Database::Status::Failed:
        prompter.message(Prompter::errorCaption(), result.message, PromptIcon::Error);
        return false;
    }
    return false;
}

} // namespace sp
