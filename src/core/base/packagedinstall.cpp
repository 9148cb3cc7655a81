#include "core/base/packagedinstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace sp {

bool PackagedInstall::isPackaged(const QString &programFolder)
{
    const QDir folder(programFolder);
    return QFileInfo::exists(folder.filePath(markerName())) ||
           !QFileInfo(folder.absolutePath()).isWritable();
}

QString PackagedInstall::updateCommand(const QString &programFolder)
{
    QFile marker(QDir(programFolder).filePath(markerName()));
    if (!marker.open(QIODevice::ReadOnly))
        return QString();
    // The first line only, and never more than a line's worth of a broken file.
    const QString line = QString::fromUtf8(marker.readLine(512)).trimmed();
    return line;
}

QString PackagedInstall::refusalText(const QString &programFolder)
{
    const QString command = updateCommand(programFolder);
    QString text = QStringLiteral("本程序由软件包管理器安装, 程序文件夹 ") +
                   QDir::toNativeSeparators(QDir(programFolder).absolutePath()) +
                   QStringLiteral(" 由软件包管理器更新, 在线升级不会替换其中的文件.");
    if (!command.isEmpty())
        text += QStringLiteral("\n请运行: ") + command;
    else
        text += QStringLiteral("\n请用安装它的软件包管理器升级.");
    return text;
}

QString PackagedInstall::userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/StockPilot/");
}

} // namespace sp
