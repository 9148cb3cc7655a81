#pragma once

#include "core/shell/folderlock.h"

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace sp {

// One program at a time on a data folder: two sync plans on one database would upload the
// same changes twice. The first start holds a lock file in the data folder and listens on a
// local socket named after the folder; a later start asks it to come forward and ends.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        First,     // this process now holds the data folder
        Forwarded, // another process holds it and was asked to come forward
        Refused,   // another process holds it but does not answer, or runs a job from the
                   // command line, or the lock cannot be made
    };

    explicit SingleInstance(const QString &dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the data folder or hands over to the process that holds it. Call once.
    Outcome acquire();
    // Why acquire() refused, in the user's words.
    QString errorString() const { return m_error; }

    static QString lockFileName() { return FolderLock::fileName(); }
    // The local socket's name: the same for every spelling of one folder, different for two.
    static QString serverName(const QString &dataFolder);
    static QByteArray requestText() { return QByteArrayLiteral("activate\n"); }
    static QByteArray answerText() { return QByteArrayLiteral("ok\n"); }

signals:
    // A later start on the same data folder asked this one to come forward.
    void activationRequested();

private:
    bool listen();
    bool askHolder();
    void serveConnection();

    QString m_folder;
    QString m_error;
    std::unique_ptr<FolderLock> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace sp
