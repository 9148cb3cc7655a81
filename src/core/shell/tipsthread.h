#pragma once

#include <QString>
#include <QThread>

namespace sp {

// Fetches the tips page once per run into the tips file of the data folder. It shares nothing
// with the GUI but the two files and one signal; failures only go to Error.log.
class TipsThread final : public QThread
{
    Q_OBJECT
public:
    TipsThread(const QString &url, const QString &folder, QObject *parent = nullptr);
    // Asks a running fetch to stop and waits for it: closing the program must not hang on it.
    ~TipsThread() override;

    // What the last run did: "Pass" or "异常错误:<reason>".
    QString outcome() const { return m_outcome; }

signals:
    // The tips file holds the page just fetched (emitted from the thread).
    void tipsWritten();

protected:
    void run() override;

private:
    // The page text, or an empty optional with the reason in `error`.
    bool fetch(QString &text, QString &error);

    QString m_url;
    QString m_folder;
    QString m_outcome;
};

} // namespace sp
