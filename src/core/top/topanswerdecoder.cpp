#include "core/top/topanswerdecoder.h"

#include "core/top/toptext.h"

#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

namespace sp {

namespace {

class DecodeTask final : public QRunnable
{
public:
    DecodeTask(QPromise<TopDecodedAnswer> &&promise, const QByteArray &body)
        : m_promise(std::move(promise)), m_body(body)
    {
    }

    void run() override
    {
        m_promise.start();
        // A dropped answer is not worth the work.
        if (!m_promise.isCanceled())
            m_promise.addResult(TopAnswerDecoder::decodeNow(m_body));
        m_promise.finish();
    }

private:
    QPromise<TopDecodedAnswer> m_promise;
    QByteArray m_body;
};

} // namespace

TopAnswerDecoder::TopAnswerDecoder(QObject *parent) : QObject(parent) {}

TopAnswerDecoder::~TopAnswerDecoder()
{
    drop();
}

TopDecodedAnswer TopAnswerDecoder::decodeNow(const QByteArray &body)
{
    TopDecodedAnswer a;
    a.text = DecodeTopAnswer(body);
    a.isError = IsErrorAnswer(a.text);
    if (a.isError) {
        a.errorCode = ErrorCode(a.text);
        a.subCode = ErrorSubCode(a.text);
        a.errorText = ErrorText(a.text);
    }
    a.reading = TopAnswerReader::read(a.text);
    return a;
}

void TopAnswerDecoder::start(quint64 token, const QByteArray &body)
{
    drop();
    QPromise<TopDecodedAnswer> promise;
    auto *watcher = new QFutureWatcher<TopDecodedAnswer>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, token] {
        if (watcher != m_watcher)
            return;
        m_watcher = nullptr;
        watcher->deleteLater();
        const QFuture<TopDecodedAnswer> future = watcher->future();
        if (future.isCanceled() || future.resultCount() == 0)
            return;
        emit decoded(token, future.result());
    });
    watcher->setFuture(promise.future());
    QThreadPool *pool = m_pool ? m_pool.data() : QThreadPool::globalInstance();
    pool->start(new DecodeTask(std::move(promise), body));
}

void TopAnswerDecoder::drop()
{
    if (!m_watcher)
        return;
    QFutureWatcher<TopDecodedAnswer> *watcher = std::exchange(m_watcher, nullptr);
    watcher->disconnect(this);
    watcher->cancel();
    watcher->deleteLater();
}

} // namespace sp
