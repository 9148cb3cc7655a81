#pragma once

#include "core/top/topanswerreader.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

class QThreadPool;

namespace sp {

// What a client makes of an answer's body before a job sees it.
struct TopDecodedAnswer
{
    QString text; // DecodeTopAnswer of the body
    bool isError = false;
    int errorCode = 0;
    QString subCode;   // ErrorSubCode of an error answer
    QString errorText; // ErrorText of an error answer
    TopReading reading;
};

// Decodes and reads answers on a thread pool, so that a large answer never holds up the
// window: the body goes out with the request's token, the result comes back as decoded() on
// this object's thread, one at a time. An answer dropped or overtaken by the next one never
// comes back; neither does one whose decoder is gone.
class TopAnswerDecoder final : public QObject
{
    Q_OBJECT

public:
    explicit TopAnswerDecoder(QObject *parent = nullptr);
    ~TopAnswerDecoder() override;

    // The pool answers are decoded on; the application's global pool unless set. Tests set
    // their own to hold a decode at a moment of their choosing.
    void setPool(QThreadPool *pool) { m_pool = pool; }

    // Pure and thread-safe: everything decoded() delivers.
    static TopDecodedAnswer decodeNow(const QByteArray &body);

    // Starts decoding; an answer still being decoded is dropped.
    void start(quint64 token, const QByteArray &body);
    // Forgets the answer being decoded: it never comes back.
    void drop();
    bool isBusy() const { return m_watcher != nullptr; }

signals:
    void decoded(quint64 token, const sp::TopDecodedAnswer &answer);

private:
    QPointer<QThreadPool> m_pool;
    QFutureWatcher<TopDecodedAnswer> *m_watcher = nullptr;
};

} // namespace sp
