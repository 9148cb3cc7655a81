#include "core/shell/folderlock.h"

#include <QDir>
#include <QLockFile>

namespace sp {

FolderLock::FolderLock(const QString &dataFolder) : m_folder(dataFolder) {}

FolderLock::~FolderLock() = default;

FolderLock::Result FolderLock::tryTake()
{
    m_lock = std::make_unique<QLockFile>(m_folder + fileName());
    // The owner's process id is checked, so a killed program does not lock the user out.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_taken = true;
        return Result::Taken;
    }
    if (m_lock->error() != QLockFile::LockFailedError)
        return Result::Failed;
    QString host;
    if (m_lock->getLockInfo(&m_pid, &host, &m_program))
        return Result::Held;
    // A start killed between creating the lock file and writing its owner into it leaves a
    // file with no owner to check, which would never turn stale. Its owner held the file's
    // native lock from before writing; if that can be taken now, nobody holds the folder.
    if (m_lock->removeStaleLockFile() && m_lock->tryLock(0)) {
        m_taken = true;
        return Result::Taken;
    }
    if (m_lock->error() != QLockFile::LockFailedError)
        return Result::Failed;
    m_pid = 0;
    m_program.clear();
    return Result::Held;
}

QString FolderLock::heldText() const
{
    const QString who = m_program.isEmpty() ? QStringLiteral("另一个程序") : m_program;
    const QString pid = m_pid > 0
                            ? QStringLiteral(" (进程 ") + QString::number(m_pid) + QLatin1Char(')')
                            : QString();
    return QStringLiteral("数据文件夹 ") + QDir::toNativeSeparators(m_folder) +
           QStringLiteral(" 正被 ") + who + pid + QStringLiteral(" 使用: 请先关闭它, 或等它结束.");
}

QString FolderLock::failedText() const
{
    return QStringLiteral("无法在数据文件夹中建立锁文件 ") +
           QDir::toNativeSeparators(m_folder + fileName()) +
           QStringLiteral(",请检查该文件夹是否可写.");
}

} // namespace sp
