#pragma once

#include <QFrame>

class QLabel;
class QWebEngineView;

namespace sp {

// A panel holding one embedded browser, driven by the login. It stays behind the other
// controls (hidden) until the login brings it to the front.
class BrowserPanel final : public QFrame
{
    Q_OBJECT
public:
    // withCloseLabel: the main browser's panel has a "关闭" label at its top.
    BrowserPanel(const QString &panelName, const QString &browserName, bool withCloseLabel,
                 QWidget *parent);

    QWebEngineView *browser() const { return m_browser; }
    QLabel *closeLabel() const { return m_close; }

    // The panel's and its browser's heights, as the login and the close label set them.
    void setHeights(int panelHeight, int browserHeight);
    void sendToBack();
    void bringToFront();
    // Centres the panel in a parent of the given size (halves rounded to even).
    void centreIn(const QSize &size);

signals:
    void closeClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWebEngineView *m_browser;
    QLabel *m_close = nullptr;
};

// GetBrowserHtml: the HTML of the document loaded in the browser; empty when none is loaded
// or the page does not answer within the wait.
QString GetBrowserHtml(QWebEngineView *browser);

} // namespace sp
