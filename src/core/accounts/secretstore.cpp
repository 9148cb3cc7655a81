#include "core/accounts/secretstore.h"

#include "core/top/topdebuglog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

namespace sp {

namespace {

const QString kReferenceMark = QStringLiteral("{keyring}");

// Errors that mean there is no keyring at all rather than one that says no.
bool meansNoKeyring(QKeychain::Error error, const QString &text)
{
    if (error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented)
        return true;
    if (error != QKeychain::OtherError)
        return false;
    for (const char *sign :
         {"ServiceUnknown", "not provided by any", "Could not connect", "Cannot autolaunch",
          "No such file", "Connection refused", "NoServer", "Failed to connect", "DISPLAY"})
        if (text.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    return false;
}

// The Secret Service answers a lookup in a locked collection as if it held nothing; ask it
// whether its default collection is locked before calling a secret missing.
bool defaultCollectionLocked(int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

// Set while a call the keyring never answered is still out: later calls fail at once
// instead of each waiting the whole bound behind it. Its late answer clears it.
bool g_stalled = false;

struct Outcome
{
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QString text;
    QString secret;
};

// Starts a job and waits for it in a local loop that takes no user input, at most timeoutMs.
// A job that outlives the wait is left to finish on its own (the keyring library still holds
// it); onLate runs then.
SecretStore::Result runJob(QKeychain::Job *job, int timeoutMs,
                           std::function<void(QKeychain::Job *)> onLate = {})
{
    using Status = SecretStore::Result::Status;
    const SecretStore::Result noAnswer{Status::Refused, {}, QStringLiteral("系统钥匙环没有应答")};
    if (g_stalled) {
        delete job;
        return noAnswer;
    }
    auto outcome = std::make_shared<Outcome>();
    auto waiting = std::make_shared<bool>(true);
    QEventLoop loop;
    QEventLoop *loopPtr = &loop;
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [outcome, waiting, loopPtr, onLate](QKeychain::Job *j) {
                         if (!*waiting) {
                             g_stalled = false;
                             if (onLate)
                                 onLate(j);
                             return;
                         }
                         outcome->done = true;
                         outcome->error = j->error();
                         outcome->text = j->errorString();
                         if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
                             outcome->secret = read->textData();
                         loopPtr->quit();
                     });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    job->start();
    if (!outcome->done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    *waiting = false;
    if (!outcome->done) {
        g_stalled = true;
        return noAnswer;
    }
    switch (outcome->error) {
    case QKeychain::NoError:
        return {Status::Ok, outcome->secret, {}};
    case QKeychain::EntryNotFound:
        return {Status::NotFound, {}, outcome->text};
    default:
        break;
    }
    if (meansNoKeyring(outcome->error, outcome->text))
        return {Status::Unavailable, {}, outcome->text};
    return {Status::Refused, {}, outcome->text};
}

} // namespace

SecretStore::SecretStore(const QString &service) : m_service(service) {}

QString SecretStore::newReference()
{
    return kReferenceMark + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool SecretStore::isReference(const QString &stored)
{
    return stored.startsWith(kReferenceMark);
}

SecretStore::Result SecretStore::put(const QString &reference, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(reference);
    job->setTextData(secret);
    const QString service = m_service;
    // A write that lands after the caller gave up would leave a secret nobody refers to.
    return runJob(job, m_timeoutMs, [service, reference](QKeychain::Job *late) {
        if (late->error() != QKeychain::NoError)
            return;
        auto *withdraw = new QKeychain::DeletePasswordJob(service);
        withdraw->setKey(reference);
        withdraw->start();
    });
}

SecretStore::Result SecretStore::get(const QString &reference)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(reference);
    Result r = runJob(job, m_timeoutMs);
    if (r.status == Result::Status::NotFound && defaultCollectionLocked(m_timeoutMs))
        r = {Result::Status::Refused, {}, QStringLiteral("钥匙环已锁定")};
    return r;
}

SecretStore::Result SecretStore::remove(const QString &reference)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(reference);
    Result r = runJob(job, m_timeoutMs);
    if (r.status != Result::Status::Refused && r.status != Result::Status::Unavailable &&
        defaultCollectionLocked(m_timeoutMs))
        r = {Result::Status::Refused, {}, QStringLiteral("钥匙环已锁定")};
    return r;
}

void SecretStore::noteFallback(const QString &why)
{
    static bool said = false;
    if (said || !TopDebugLog::isActive())
        return;
    said = true;
    TopDebugLog::append(QStringLiteral("系统钥匙环不可用(") + why +
                        QStringLiteral("),密码和 App Secret 仍以加密形式保存在数据库中."));
}

KeptSecret KeepSecret(const QString &secret, const QString &encipheredForm, const QString &what)
{
    const QString reference = SecretStore::newReference();
    const SecretStore::Result r = secretStore().put(reference, secret);
    if (r.ok())
        return {reference, true, {}};
    SecretStore::noteFallback(r.detail);
    if (r.status == SecretStore::Result::Status::Unavailable)
        return {encipheredForm, false, {}};
    return {encipheredForm, false,
            what + QStringLiteral("未能保存到系统钥匙环(") + r.detail +
                QStringLiteral("),已改为加密保存在本地数据库中.")};
}

void WipeFreedBytes(const QSqlDatabase &db)
{
    QSqlQuery(db).exec(QStringLiteral("pragma secure_delete=on"));
}

void ScrubJournal(const QSqlDatabase &db)
{
    QSqlQuery(db).exec(QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
}

SecretStore &secretStore()
{
    static SecretStore store;
    return store;
}

} // namespace sp
