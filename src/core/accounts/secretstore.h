#pragma once

#include <QString>

class QSqlDatabase;

namespace sp {

// The system keyring (a Secret Service on the desktop) holding passwords, the application
// secret and, later, session keys. The database keeps only a reference to each secret.
//
// Calls wait for the keyring in a local event loop that takes no user input, bounded by
// timeoutMs(): a keyring that hangs costs that long and is then treated as refusing.
// GUI thread only.
class SecretStore final
{
public:
    struct Result
    {
        enum class Status {
            Ok,
            NotFound,    // the keyring answers but holds nothing under the reference
            Unavailable, // no keyring on this system (no D-Bus session, no Secret Service)
            Refused      // a keyring is there but refused, is locked or did not answer in time
        };
        Status status = Status::Unavailable;
        QString secret; // get() only
        QString detail; // the keyring's own words, for messages; never holds a secret
        bool ok() const { return status == Status::Ok; }
    };

    explicit SecretStore(const QString &service = QStringLiteral("StockPilot"));

    // A fresh reference. It starts with '{', which neither the encoding of enciphered
    // passwords nor a marked enciphered secret ever does.
    static QString newReference();
    static bool isReference(const QString &stored);

    Result put(const QString &reference, const QString &secret);
    Result get(const QString &reference);
    Result remove(const QString &reference);

    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // Says once per run in the debug log that secrets stay enciphered in the database. The
    // line waits for the debug log to be open; it never names a secret.
    static void noteFallback(const QString &why);

private:
    QString m_service;
    int m_timeoutMs = 8000;
};

// Where a secret ended up: a fresh keyring reference, or the enciphered form the caller gave
// when the keyring could not take it. notice tells the user about a keyring that refused.
struct KeptSecret
{
    QString stored;
    bool inKeyring = false;
    QString notice;
};
KeptSecret KeepSecret(const QString &secret, const QString &encipheredForm, const QString &what);

// Called before a write that replaces an enciphered secret: the bytes SQLite frees are
// overwritten. After it, ScrubJournal() drops the journal's copies of the old pages.
void WipeFreedBytes(const QSqlDatabase &db);
void ScrubJournal(const QSqlDatabase &db);

// The store of this run.
SecretStore &secretStore();

} // namespace sp
