#include "gui/accounts/browserpanel.h"

#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <memory>

namespace sp {

BrowserPanel::BrowserPanel(const QString &panelName, const QString &browserName,
                           bool withCloseLabel, QWidget *parent)
    : QFrame(parent), m_browser(new QWebEngineView(this))
{
    setObjectName(panelName);
    m_browser->setObjectName(browserName);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    if (withCloseLabel) {
        m_close = new QLabel(QStringLiteral("关闭"), this);
        m_close->setObjectName(QStringLiteral("_Close"));
        m_close->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->installEventFilter(this);
        layout->addWidget(m_close);
    }
    layout->addWidget(m_browser, 1);
    resize(640, 313);
    m_browser->setFixedHeight(269);
}

void BrowserPanel::sendToBack()
{
    lower();
    hide();
}

void BrowserPanel::bringToFront()
{
    show();
    raise();
}

void BrowserPanel::centreIn(const QSize &size)
{
    const long top = std::lrint(size.height() / 2.0 - height() / 2.0);
    const long left = std::lrint(size.width() / 2.0 - width() / 2.0);
    move(int(left), int(top));
}

bool BrowserPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_close && event->type() == QEvent::MouseButtonRelease) {
        emit closeClicked();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void BrowserPanel::setHeights(int panelHeight, int browserHeight)
{
    setFixedHeight(panelHeight);
    m_browser->setFixedHeight(browserHeight);
}

QString GetBrowserHtml(QWebEngineView *browser)
{
    if (!browser || !browser->page() || browser->url().isEmpty())
        return {};
    // The engine hands the source over asynchronously; wait for it here, bounded.
    auto result = std::make_shared<QString>();
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    browser->page()->toHtml([result, guard](const QString &html) {
        *result = html;
        if (guard)
            guard->quit();
    });
    // A bound on the engine, not an interval of the program: never scaled down.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const qsizetype nul = result->indexOf(QChar(0));
    return nul >= 0 ? result->left(nul) : *result;
}

} // namespace sp
