#pragma once

#include <QFrame>

class QLabel;
class QWebEngineView;

namespace sp {

// A panel holding one embedded browser, driven by the login. It stays behind the other
// controls (hidden) until the login brings it to the front. The browser itself is made when
// it is first asked for, so that a window without a login never starts the browser engine.
class BrowserPanel final : public QFrame
{
    Q_OBJECT
public:
    // withCloseLabel: the main browser's panel has a "关闭" label at its top.
    BrowserPanel(const QString &panelName, const QString &browserName, bool withCloseLabel,
                 QWidget *parent);

    // The panel's browser, made (with the engine's graphics, see deferBrowserGraphics) on the
    // first call.
    QWebEngineView *browser();
    bool hasBrowser() const { return m_browser != nullptr; }
    // Stops a load in progress; nothing when the browser was never made.
    void stop();
    QLabel *closeLabel() const { return m_close; }

    // The panel's and its browser's heights, as the login and the close label set them.
    void setHeights(int panelHeight, int browserHeight);
    void sendToBack();
    void bringToFront();
    // Centres the panel in a parent of the given size (halves rounded to even).
    void centreIn(const QSize &size);

signals:
    void closeClicked();
    // The browser's loadFinished, from the moment it is made.
    void loadFinished(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWebEngineView *m_browser = nullptr;
    QLabel *m_close = nullptr;
    int m_browserHeight = 269;
};

// GetBrowserHtml: the HTML of the document loaded in the browser; empty when none is loaded
// or the page does not answer within the wait.
QString GetBrowserHtml(QWebEngineView *browser);

// The embedded browser draws through a GL context shared with the window's. The browser engine
// makes that context as the application starts, which loads the GL driver (on a machine without
// a GPU Mesa's software renderer and LLVM, about 60 MB) though the browser is only used for a
// login. Called before the application exists, this puts a context in its place that is only
// made when the first browser is.
void deferBrowserGraphics();

} // namespace sp
