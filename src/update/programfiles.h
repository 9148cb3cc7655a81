#pragma once

#include "updatetext.h"

#include <QString>

#include <memory>
#include <optional>

class QLockFile;

namespace upd {

struct UpdateSettings;

// The files of the program folder. Whatever happens, a complete program stays at the target
// path: the new file is written beside it, checked, and renamed over it in one step, with
// the old one kept as a backup until StockPilot has started from the new one.
class ProgramFiles final
{
public:
    explicit ProgramFiles(const UpdateSettings &settings);

    // At start: a temporary file left by a run that was killed goes, and a backup comes back
    // when the target is missing. Returns false when the target could not be restored.
    bool recover();

    // The version marker of a file, scanned block by block; nothing for a missing file.
    static std::optional<VersionNumber> fileVersion(const QString &path);

    // Makes the checked temporary file the program: mode of the old file (0755 without
    // one), flushed to disk, the old file kept as the backup (hard link, else a copy), then
    // renamed over the target and the folder flushed. False with why() when any step fails;
    // the target is then the old file.
    bool install();
    QString why() const { return m_why; }

    void removeTemporary() const;

private:
    const UpdateSettings &m_settings;
    QString m_why;
};

// A lock file held for a whole run (QLockFile: a killed holder's lock is taken over).
class HeldLock final
{
public:
    enum class Result { Taken, HeldByOther, Failed };

    explicit HeldLock(const QString &path);
    ~HeldLock();
    Result take();
    void release();
    bool isHeld() const;

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
};

} // namespace upd
