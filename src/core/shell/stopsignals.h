#pragma once

#include <QObject>

class QSocketNotifier;

namespace sp {

// A stop signal from outside (INT, TERM, HUP: a terminal closed, a script ended, a service
// manager) ends the program the way closing its window does, so the data folder's lock and
// socket are given back instead of being left to the next start. A signal the program was
// started with ignored (nohup) stays ignored. One per process.
class StopSignals final : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // False when the signals could not be taken over (they then end the program as before).
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void stopRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace sp
