#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace sp {

// The HTTP side of one kind of job: one request at a time, completed on the thread that owns
// the transport (the GUI thread) either by done() with the whole body or by failed(), never
// both and never twice. Jobs keep one instance each and connect to its signals once;
// replace() swaps the network manager underneath, so those connections stay.
//
// Which answers deliver a body: the gateway answers every call, its errors included, with
// HTTP 200 and an XML body (error_response for errors), so any 2xx delivers its body. Other
// statuses (404 of a wrong address, 502/503/504 of the front proxies, a WAF's 403) carry no
// gateway answer and count as transport failures that the job's retry rules handle; an
// error_response body that arrives under such a status is delivered all the same, so the user
// sees the gateway's own message. Redirects are followed (never from https to http).
class TopTransport final : public QObject
{
    Q_OBJECT

public:
    // RemoteService never comes from the transport: it is the gateway's isp.* error answer to
    // a write (see IsUnknownWriteAnswer), which leaves the write's outcome unknown.
    enum class Failure { NoConnection, Timeout, Transfer, HttpStatus, TooLarge, RemoteService };
    Q_ENUM(Failure)

    struct Profile
    {
        bool designedTimeouts = false; // 10 s for connecting, sending and receiving
        bool designedAgent = true;     // the browser-like user agent of the designed instances
        bool acceptAll = false;        // "Accept: */*" (shop pages)
        int timeoutMs = 0;             // a fixed inactivity time-out; 0 for the designed one
    };

    static constexpr int kDesignedTimeoutMs = 10000;
    static constexpr int kDefaultTimeoutMs = 30000;
    // A scaled-down time-out in tests still leaves a loaded machine room to build and send a
    // large answer; a test of the time-out itself sets its own with setTimeoutMs().
    static constexpr int kMinTimeoutMs = 5000;
    static constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;

    explicit TopTransport(const Profile &profile, QObject *parent = nullptr);
    explicit TopTransport(QObject *parent = nullptr);
    ~TopTransport() override;

    static QString designedAgent();
    static QString defaultAgent();

    // Starts a request: a POST of postData when it is not empty, else a GET. Returns the
    // token that done() or failed() will carry. A request still in flight is abandoned.
    quint64 start(const QUrl &url, const QByteArray &postData, const QString &referer = QString());
    // Starts a POST that changes the shop. Qt sends a POST again by itself when the connection
    // closes before the first byte of the answer; for an incremental change that would apply
    // it twice. A write therefore goes out on a connection of its own, which is closed after
    // the answer, with a body that cannot be rewound: every failure after sending surfaces as
    // failed() and nothing is sent a second time underneath the job.
    quint64 startWrite(const QUrl &url, const QByteArray &postData, const QString &referer);

    bool isBusy() const { return !m_reply.isNull(); }
    // The Content-Type header of the answer done() delivered last (pages name their charset
    // there).
    QByteArray contentType() const { return m_contentType; }
    quint64 currentToken() const { return m_token; }
    Profile profile() const { return m_profile; }
    // For the requests to come.
    void setProfile(const Profile &profile) { m_profile = profile; }
    // The inactivity time-out in force: the profile's fixed one, else the designed one scaled
    // by the timing source.
    int timeoutMs() const;

    // Drops the request in flight without any event.
    void abandon();
    // A fresh network manager (no pooled connection of the failed one is reused); the
    // profile and every connection to this object's signals stay.
    void replace();

signals:
    void done(quint64 token, const QByteArray &body);
    void failed(quint64 token, sp::TopTransport::Failure failure, const QString &detail);

private:
    quint64 post(const QUrl &url, const QByteArray &postData, const QString &referer, bool write);
    void onReadyRead();
    void onFinished();

    Profile m_profile;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QByteArray m_contentType;
    quint64 m_token = 0;
    bool m_tooLarge = false;
};

} // namespace sp
