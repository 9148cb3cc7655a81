#include "core/shell/privatefiles.h"

#include "core/shell/folderlock.h"
#include "core/shell/tipsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sys/stat.h>
#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif

namespace sp {

namespace {

Q_LOGGING_CATEGORY(lcFiles, "stockpilot.files", QtInfoMsg)

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions kOwnerFolder =
    kOwnerFile | QFileDevice::ExeOwner | QFileDevice::ExeUser;

// Takes the rights of group and others away; a link is not followed.
bool tightenOne(const QString &path, QFileDevice::Permissions wanted)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink())
        return false;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!(info.permissions() & others))
        return false;
    if (!QFile::setPermissions(path, wanted))
        return false;
    qCDebug(lcFiles).noquote() << QStringLiteral("已收紧文件权限 (仅本用户可读写): ") +
                                      QDir::toNativeSeparators(path);
    return true;
}

} // namespace

void PrivateFiles::protectProcess()
{
#if defined(Q_OS_UNIX)
    ::umask(S_IRWXG | S_IRWXO);
#endif
#if defined(Q_OS_LINUX)
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

QStringList PrivateFiles::tighten(const QString &dataFolder, const QString &programFolder)
{
    QStringList done;
    const QString folder = QDir::cleanPath(dataFolder);
    if (!QFileInfo::exists(folder)) {
        if (QDir().mkpath(folder))
            QFile::setPermissions(folder, kOwnerFolder);
        return done;
    }
    const auto take = [&done](const QString &path, QFileDevice::Permissions wanted) {
        if (tightenOne(path, wanted))
            done << path;
    };
    if (QFileInfo(folder) != QFileInfo(QDir::cleanPath(programFolder)))
        take(folder, kOwnerFolder);
    const QDir data(folder);
    take(data.filePath(QStringLiteral("TBData")), kOwnerFolder);
    const QString db = data.filePath(QStringLiteral("TBData/TBData.db"));
    for (const QString &suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        take(db + suffix, kOwnerFile);
    for (const QString &name :
         {FolderLock::fileName(), TipsFile::logFileName(), TipsFile::tipsFileName()})
        take(data.filePath(name), kOwnerFile);
    return done;
}

} // namespace sp
