#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace sp {

// The data folder's lock file, held by the one program that runs jobs on the folder: the
// window for as long as it is open, the command-line program for the length of one job.
// Only a dead owner makes it stale, never its age.
class FolderLock final
{
public:
    explicit FolderLock(const QString &dataFolder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    enum class Result {
        Taken,  // this process holds the folder now
        Held,   // another live process holds it (holderPid(), holderProgram())
        Failed, // the lock file cannot be made (folder missing or not writable)
    };
    Result tryTake();
    bool isTaken() const { return m_taken; }

    // Who holds the folder, as the lock file says; valid after Held.
    qint64 holderPid() const { return m_pid; }
    QString holderProgram() const { return m_program; }
    // "数据文件夹 X 正被 P (进程 N) 使用: 请先关闭它, 或等它结束."
    QString heldText() const;
    QString failedText() const;

    QString folder() const { return m_folder; }
    static QString fileName() { return QStringLiteral("StockPilot.lock"); }
    // The program name the command-line program writes into the lock file.
    static QString commandLineProgram() { return QStringLiteral("stockpilot-cli"); }

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    bool m_taken = false;
    qint64 m_pid = 0;
    QString m_program;
};

} // namespace sp
