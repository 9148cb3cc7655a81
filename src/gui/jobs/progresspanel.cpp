#include "gui/jobs/progresspanel.h"

#include "gui/lists/plaintext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace sp {

ProgressPanel::ProgressPanel(const QString &panelName, const QString &captionName,
                             const QString &retryName, const QString &cancelName, QWidget *parent)
    : QFrame(parent), m_caption(new QLabel(QStringLiteral("正在处理中..."), this)),
      m_retry(new QLabel(QStringLiteral("重试 = 10"), this)),
      m_cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setObjectName(panelName);
    // The caption names the row at work: a shop's title, shown as plain text.
    PlainLabel(m_caption);
    PlainLabel(m_retry);
    m_caption->setObjectName(captionName);
    m_retry->setObjectName(retryName);
    m_cancel->setObjectName(cancelName);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setFixedSize(360, 56);
    auto *row = new QHBoxLayout(this);
    row->addWidget(m_caption, 1);
    row->addWidget(m_retry);
    row->addWidget(m_cancel);
    m_retry->hide();
    hide();
}

void ProgressPanel::setCaptionText(const QString &text)
{
    m_caption->setText(text);
}

void ProgressPanel::placeOver(const QRect &area)
{
    const int left = area.left() + int(std::lrint(area.width() / 2.0 - width() / 2.0));
    const int top = area.top() + int(std::lrint(area.height() / 2.0));
    move(left, top);
    raise();
}

void ProgressPanel::centreIn(const QRect &area)
{
    const int left = area.left() + int(std::lrint(area.width() / 2.0 - width() / 2.0));
    const int top = area.top() + int(std::lrint(area.height() / 2.0 - height() / 2.0));
    move(left, top);
    raise();
}

} // namespace sp
