#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace sp::test {

// A private session bus for one test process, with or without a real, unlocked Secret Service
// (gnome-keyring-daemon) on it. start() points DBUS_SESSION_BUS_ADDRESS of this process at it;
// it must run before anything in the process talks to D-Bus, which keeps its first connection.
// The keyring's files live in a temporary folder, never in the user's keyrings.
class KeyringSession final
{
public:
    enum class Kind {
        Keyring,           // a bus with an unlocked keyring daemon
        BusWithoutKeyring, // a bus on which nothing offers the Secret Service
        NoBus              // an address where no bus listens: a server without a desktop
    };

    explicit KeyringSession(Kind kind = Kind::Keyring);
    ~KeyringSession();
    KeyringSession(const KeyringSession &) = delete;
    KeyringSession &operator=(const KeyringSession &) = delete;

    bool start();
    QString errorString() const { return m_error; }
    QString busAddress() const { return m_address; }

    // Locks every collection of the keyring, as a screen lock or the user would.
    bool lock();
    // Freezes or thaws the daemon (SIGSTOP/SIGCONT): a keyring that does not answer.
    bool pause();
    bool resume();
    // Ends the daemon; the bus stays.
    void stopKeyring();

private:
    bool startBus();
    bool startKeyring();
    bool waitForSecretService(int timeoutMs);

    Kind m_kind;
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    QString m_error;
};

} // namespace sp::test
