#pragma once

#include "core/source/harvestpage.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace sp {

class TopTransport;

// Harvests one shop's result pages: posts each page's request as a plain web page request
// (the page harvest's transport: shop pages are no gateway calls, so nothing is signed or read
// as XML), reads the answer with a HarvestRun and, as the run says, asks for the next page
// after the pacing or ends. One request in flight; GUI thread only.
//
// A run ends with ended() (the question, zero found, no page count, or the network message) or
// by cancel() or a new start(), which end it silently: the request in flight is dropped, so no
// answer of an ended run is ever read into a later one.
class PageHarvestJob final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPacingMs = 200;

    explicit PageHarvestJob(const HarvestAddresses &addresses, QObject *parent = nullptr);
    ~PageHarvestJob() override;

    // Starts a run for a shop address and keyword, as the shop type builds its requests. The
    // address and keyword are taken now: edits of the boxes during the run change nothing.
    void start(ShopType type, const QString &shopAddress, const QString &keyword);
    void cancel();

    bool isRunning() const { return m_running; }
    // The lines the current or last run collected, in order, no repeats.
    QStringList lines() const;
    const HarvestAddresses &addresses() const { return m_addresses; }
    TopTransport *transport() const { return m_transport; }

signals:
    void requestSent(const QString &url, const QByteArray &body);
    void pageArrived(const QByteArray &page);
    // A page was read and the run goes on or ends: the lines it added and the caption.
    void pageRead(const QStringList &newLines, const QString &caption);
    // The run's end: kind Ask, Zero, NoPages or Network, with the message to show.
    void ended(const sp::HarvestStep &step);

private:
    void sendPage(int page);
    void onDone(quint64 token, const QByteArray &body);
    void onFailed(quint64 token);
    void onPace();
    void finish(const HarvestStep &step);

    HarvestAddresses m_addresses;
    TopTransport *m_transport;
    QTimer m_pace;
    std::optional<HarvestRun> m_run;
    QString m_shopAddress;
    QString m_keyword;
    int m_nextPage = 0;
    quint64 m_token = 0; // of the request this run waits for; 0 when none
    bool m_running = false;
};

} // namespace sp

Q_DECLARE_METATYPE(sp::HarvestStep)
