#include "keyringsession.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <signal.h>
#include <sys/prctl.h>

namespace sp::test {

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");

// A session bus that activates nothing: no service files, so a missing keyring stays missing.
QByteArray busConfig(const QString &socket)
{
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path=") +
           socket.toUtf8() +
           QByteArrayLiteral("</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                             "</busconfig>\n");
}

// A test killed by its time-out must not leave a bus or a keyring running.
void endWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace

KeyringSession::KeyringSession(Kind kind) : m_kind(kind)
{
    endWithTheTest(m_bus);
    endWithTheTest(m_keyring);
}

KeyringSession::~KeyringSession()
{
    resume();
    stopKeyring();
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("sp-keyring-session"));
}

bool KeyringSession::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (m_kind == Kind::NoBus) {
        m_address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus"));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        return true;
    }
    if (!startBus())
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    return m_kind == Kind::BusWithoutKeyring || startKeyring();
}

bool KeyringSession::startBus()
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(busConfig(m_dir.filePath(QStringLiteral("bus")))) < 0) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    f.close();
    m_bus.setProgram(QStringLiteral("dbus-daemon"));
    m_bus.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
    m_bus.start();
    if (!m_bus.waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon does not start: ") + m_bus.errorString();
        return false;
    }
    const QDeadlineTimer deadline(10000);
    while (!m_bus.canReadLine() && !deadline.hasExpired() && m_bus.state() == QProcess::Running)
        m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address: ") +
                  QString::fromLocal8Bit(m_bus.readAllStandardError());
        return false;
    }
    return true;
}

bool KeyringSession::startKeyring()
{
    // The daemon keeps its keyrings and sockets in folders of this session only.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"home", "data", "run"})
        QDir().mkpath(m_dir.filePath(QString::fromLatin1(name)));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_keyring.setProcessEnvironment(env);
    m_keyring.setProgram(QStringLiteral("gnome-keyring-daemon"));
    m_keyring.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                            QStringLiteral("--components=secrets")});
    m_keyring.start();
    if (!m_keyring.waitForStarted(10000)) {
        m_error = QStringLiteral("gnome-keyring-daemon does not start: ") + m_keyring.errorString();
        return false;
    }
    // --unlock reads the login keyring's password from standard input up to its end.
    m_keyring.write("keyring-test\n");
    m_keyring.waitForBytesWritten(5000);
    m_keyring.closeWriteChannel();
    if (!waitForSecretService(15000)) {
        m_error = QStringLiteral("the keyring never offered the Secret Service: ") +
                  QString::fromLocal8Bit(m_keyring.readAllStandardError());
        return false;
    }
    return true;
}

bool KeyringSession::waitForSecretService(int timeoutMs)
{
    QDBusConnection bus =
        QDBusConnection::connectToBus(m_address, QStringLiteral("sp-keyring-session"));
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (bus.isConnected() && bus.interface()->isServiceRegistered(kSecrets))
            return true;
        if (m_keyring.state() != QProcess::Running)
            return false;
        QThread::msleep(20);
    }
    return false;
}

bool KeyringSession::lock()
{
    QDBusConnection bus =
        QDBusConnection::connectToBus(m_address, QStringLiteral("sp-keyring-session"));
    QDBusMessage get = QDBusMessage::createMethodCall(
        kSecrets, kSecretsPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Service") << QStringLiteral("Collections");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_error = reply.errorMessage();
        return false;
    }
    const QDBusArgument arg =
        reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    QList<QDBusObjectPath> collections;
    arg >> collections;
    QDBusMessage lockCall = QDBusMessage::createMethodCall(
        kSecrets, kSecretsPath, QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("Lock"));
    lockCall << QVariant::fromValue(collections);
    const QDBusMessage locked = bus.call(lockCall, QDBus::Block, 10000);
    if (locked.type() != QDBusMessage::ReplyMessage) {
        m_error = locked.errorMessage();
        return false;
    }
    return !collections.isEmpty();
}

bool KeyringSession::pause()
{
    return m_keyring.state() == QProcess::Running &&
           ::kill(pid_t(m_keyring.processId()), SIGSTOP) == 0;
}

bool KeyringSession::resume()
{
    return m_keyring.state() == QProcess::Running &&
           ::kill(pid_t(m_keyring.processId()), SIGCONT) == 0;
}

void KeyringSession::stopKeyring()
{
    if (m_keyring.state() == QProcess::NotRunning)
        return;
    m_keyring.terminate();
    if (!m_keyring.waitForFinished(5000)) {
        m_keyring.kill();
        m_keyring.waitForFinished(5000);
    }
}

} // namespace sp::test
