#include "programfiles.h"

#include "updatesettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace upd {

namespace {

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Puts a file's (or, on Unix, a folder's) contents on the disk before anything depends on it.
bool flushToDisk(const QString &path, bool folder = false)
{
#ifdef Q_OS_UNIX
    const int fd =
        ::open(QFile::encodeName(path).constData(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    if (folder)
        return true;
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.flush();
#endif
}

} // namespace

ProgramFiles::ProgramFiles(const UpdateSettings &settings) : m_settings(settings) {}

void ProgramFiles::removeTemporary() const
{
    QFile::remove(m_settings.temporaryPath());
}

bool ProgramFiles::recover()
{
    removeTemporary();
    const QString target = m_settings.targetPath();
    const QString backup = m_settings.backupPath();
    if (QFileInfo::exists(target) || !QFileInfo::exists(backup))
        return true;
    std::error_code ec;
    std::filesystem::rename(fsPath(backup), fsPath(target), ec);
    if (ec)
        return false;
    flushToDisk(m_settings.programFolder, true);
    return true;
}

std::optional<VersionNumber> ProgramFiles::fileVersion(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    MarkerScanner scanner;
    constexpr qint64 kBlock = 1 << 16;
    while (!scanner.version()) {
        const QByteArray block = f.read(kBlock);
        if (block.isEmpty())
            break;
        scanner.feed(block);
    }
    scanner.finish();
    return scanner.version();
}

bool ProgramFiles::install()
{
    const QString target = m_settings.targetPath();
    const QString temporary = m_settings.temporaryPath();
    const QString backup = m_settings.backupPath();

    QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                              QFile::ExeOther;
    const bool hadTarget = QFileInfo::exists(target);
    if (hadTarget)
        mode = QFile::permissions(target);
    if (!QFile::setPermissions(temporary, mode) || !flushToDisk(temporary)) {
        m_why = QStringLiteral("无法设置新文件");
        return false;
    }

    std::error_code ec;
    if (hadTarget) {
        std::filesystem::remove(fsPath(backup), ec);
        ec.clear();
        // A hard link keeps the old file without copying it; a folder that has none copies.
        std::filesystem::create_hard_link(fsPath(target), fsPath(backup), ec);
        if (ec) {
            ec.clear();
            std::filesystem::copy_file(fsPath(target), fsPath(backup),
                                       std::filesystem::copy_options::overwrite_existing, ec);
            if (ec || !flushToDisk(backup)) {
                std::filesystem::remove(fsPath(backup), ec);
                m_why = QStringLiteral("无法保留原程序文件");
                return false;
            }
        }
    }
    // rename() replaces the target in one step: it is the old file or the new one, never
    // missing and never partial.
    std::filesystem::rename(fsPath(temporary), fsPath(target), ec);
    if (ec) {
        m_why = QStringLiteral("无法替换程序文件: ") + QString::fromLocal8Bit(ec.message());
        if (hadTarget)
            std::filesystem::remove(fsPath(backup), ec);
        return false;
    }
    flushToDisk(m_settings.programFolder, true);
    return true;
}

HeldLock::HeldLock(const QString &path) : m_path(path) {}

HeldLock::~HeldLock() = default;

HeldLock::Result HeldLock::take()
{
    m_lock = std::make_unique<QLockFile>(m_path);
    // Held for a whole run: only a dead owner makes it stale, never its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Result::Taken;
    if (m_lock->error() != QLockFile::LockFailedError) {
        m_lock.reset();
        return Result::Failed;
    }
    // A holder killed between creating the file and writing its owner leaves a file with no
    // owner to check; StockPilot takes such a file over in the same way.
    qint64 pid = 0;
    QString host;
    QString app;
    if (!m_lock->getLockInfo(&pid, &host, &app) && m_lock->removeStaleLockFile() &&
        m_lock->tryLock(0))
        return Result::Taken;
    m_lock.reset();
    return Result::HeldByOther;
}

void HeldLock::release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool HeldLock::isHeld() const
{
    return m_lock && m_lock->isLocked();
}

} // namespace upd
