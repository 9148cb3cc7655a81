#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace upd {

// One HTTP request of Update: a GET into memory (bounded) or into a file, or a HEAD. It fails
// when no byte arrives for the stall time; TLS errors are never ignored.
class Transfer final : public QObject
{
    Q_OBJECT
public:
    enum class Verb { Get, Head };

    Transfer(QNetworkAccessManager *network, const QString &address, Verb verb, int stallMs,
             QObject *parent = nullptr);
    ~Transfer() override;

    // The body goes into this open file instead of memory.
    void setSink(QFile *file) { m_sink = file; }
    // A body held in memory longer than this fails the transfer.
    void setMemoryLimit(qint64 bytes) { m_memoryLimit = bytes; }

    void start();
    void abort();

    // After finished():
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    int status() const { return m_status; }
    qint64 contentLength() const { return m_contentLength; } // -1 when not announced
    qint64 received() const { return m_received; }
    QByteArray body() const { return m_body; }
    bool writeFailed() const { return m_writeFailed; }

signals:
    void progress(qint64 received);
    void finished();

private:
    void readBody();
    void done();
    void fail(const QString &why);

    QNetworkAccessManager *m_network;
    QString m_address;
    Verb m_verb;
    int m_stallMs;
    QPointer<QNetworkReply> m_reply;
    QTimer m_stall;
    QFile *m_sink = nullptr;
    qint64 m_memoryLimit = 65536;
    QByteArray m_body;
    qint64 m_received = 0;
    qint64 m_contentLength = -1;
    int m_status = 0;
    QString m_error;
    bool m_writeFailed = false;
    bool m_finished = false;
};

} // namespace upd
