#include "gui/accounts/browserpanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <memory>

// QtGui's global share context, the one the browser engine and QOpenGLWidget share with
// (exported by QtGui for the engine; not in its public headers).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace sp {

namespace {

// The context deferBrowserGraphics() put in place, not made yet until a browser is.
QOpenGLContext *g_deferredContext = nullptr;

void deleteDeferredContext()
{
    if (qt_gl_global_share_context() == g_deferredContext)
        qt_gl_set_global_share_context(nullptr);
    delete g_deferredContext;
    g_deferredContext = nullptr;
}

// Makes the deferred context, as the engine would have at the start.
void makeBrowserGraphics()
{
    if (!g_deferredContext || g_deferredContext->isValid())
        return;
    g_deferredContext->setScreen(QGuiApplication::primaryScreen());
    g_deferredContext->setFormat(QSurfaceFormat::defaultFormat());
    // Without a GL driver the browser draws in software; the engine copes with that.
    g_deferredContext->create();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace

void deferBrowserGraphics()
{
    if (QCoreApplication::instance() || qt_gl_global_share_context())
        return;
    // The engine's own start sees a share context and leaves it alone.
    g_deferredContext = new QOpenGLContext;
    qt_gl_set_global_share_context(g_deferredContext);
    qAddPostRoutine(deleteDeferredContext);
}

BrowserPanel::BrowserPanel(const QString &panelName, const QString &browserName,
                           bool withCloseLabel, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(panelName);
    setProperty("browserName", browserName);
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
    resize(640, 313);
}

QWebEngineView *BrowserPanel::browser()
{
    if (m_browser)
        return m_browser;
    makeBrowserGraphics();
    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(property("browserName").toString());
    m_browser->setFixedHeight(m_browserHeight);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_browser, 1);
    connect(m_browser, &QWebEngineView::loadFinished, this, &BrowserPanel::loadFinished);
    return m_browser;
}

void BrowserPanel::stop()
{
    if (m_browser)
        m_browser->stop();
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
    m_browserHeight = browserHeight;
    if (m_browser)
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
