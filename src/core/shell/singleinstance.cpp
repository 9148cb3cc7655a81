#include "core/shell/singleinstance.h"

#include "core/base/timing.h"
#include "core/shell/folderlock.h"
#include "core/shell/processstate.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace sp {

namespace {

// How long a later start keeps trying to reach the holder. The holder listens right after it
// takes the lock, so this only covers two starts at the same moment or a busy holder.
constexpr int kReachMs = 3000;
constexpr int kRetryMs = 100;
// A request longer than this is not ours.
constexpr qint64 kMaxRequest = 64;

QString folderKey(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

SingleInstance::SingleInstance(const QString &dataFolder, QObject *parent)
    : QObject(parent), m_folder(dataFolder)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::serverName(const QString &dataFolder)
{
    // The home folder keeps two users with the same data folder path apart.
    const QByteArray key = (folderKey(dataFolder) + QLatin1Char('\n') + QDir::homePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
    return QStringLiteral("StockPilot-") + QString::fromLatin1(hash.left(20));
}

SingleInstance::Outcome SingleInstance::acquire()
{
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("无法建立数据文件夹:") + QDir::toNativeSeparators(m_folder);
        return Outcome::Refused;
    }
    const QDeadlineTimer deadline(Timing::ms(kReachMs));
    for (;;) {
        m_lock = std::make_unique<FolderLock>(m_folder);
        const FolderLock::Result taken = m_lock->tryTake();
        if (taken == FolderLock::Result::Taken) {
            listen();
            return Outcome::First;
        }
        if (taken == FolderLock::Result::Failed) {
            m_error = m_lock->failedText();
            return Outcome::Refused;
        }
        // The command-line program holds the folder for one job and has no window to bring
        // forward: waiting for its answer would only delay saying so.
        if (m_lock->holderProgram() == FolderLock::commandLineProgram()) {
            m_error = QStringLiteral("命令行程序 ") + FolderLock::commandLineProgram() +
                      QStringLiteral(" (进程 ") + QString::number(m_lock->holderPid()) +
                      QStringLiteral(") 正在数据文件夹 ") + QDir::toNativeSeparators(m_folder) +
                      QStringLiteral(" 上运行任务.\r\n请等它结束后再启动") +
                      ProcessState::displayNameText() + QLatin1Char('.');
            return Outcome::Refused;
        }
        if (askHolder())
            return Outcome::Forwarded;
        if (deadline.hasExpired())
            break;
        QThread::msleep(static_cast<unsigned long>(Timing::ms(kRetryMs)));
    }
    m_error = ProcessState::displayNameText() + QStringLiteral("已在运行,并正在使用数据文件夹 ") +
              QDir::toNativeSeparators(m_folder) +
              QStringLiteral(",但无法与它联系.\r\n请先关闭正在运行的程序,再重新启动.");
    return Outcome::Refused;
}

bool SingleInstance::listen()
{
    const QString name = serverName(m_folder);
    // We hold the lock, so a socket of that name is left over from a killed holder.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serveConnection);
    if (m_server->listen(name))
        return true;
    // The folder stays ours; later starts cannot reach us and say so.
    qWarning("StockPilot: cannot listen on %s: %s", qPrintable(name),
             qPrintable(m_server->errorString()));
    return false;
}

void SingleInstance::serveConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequest)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxRequest);
            if (line != requestText()) {
                socket->abort();
                return;
            }
            socket->write(answerText());
            socket->flush();
            socket->disconnectFromServer();
            emit activationRequested();
        });
    }
}

bool SingleInstance::askHolder()
{
    QLocalSocket socket;
    socket.connectToServer(serverName(m_folder));
    if (!socket.waitForConnected(Timing::ms(kReachMs / 3)))
        return false;
    socket.write(requestText());
    if (!socket.waitForBytesWritten(Timing::ms(kReachMs / 3)))
        return false;
    QByteArray answer;
    const QDeadlineTimer deadline(Timing::ms(kReachMs / 2));
    while (!answer.endsWith('\n') && answer.size() <= kMaxRequest) {
        if (!socket.bytesAvailable() &&
            !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
        if (deadline.hasExpired())
            break;
    }
    return answer == answerText();
}

} // namespace sp
