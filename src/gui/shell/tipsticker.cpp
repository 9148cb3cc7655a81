#include "gui/shell/tipsticker.h"

#include "core/base/timing.h"

#include <QPainter>

namespace sp {

TipsTicker::TipsTicker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("_Status_QXNTips"));
    m_timer.setInterval(Timing::ms(20));
    connect(&m_timer, &QTimer::timeout, this, &TipsTicker::step);
}

void TipsTicker::setCaption(const QString &caption)
{
    m_caption = caption;
    m_offset = 0;
    update();
}

QSize TipsTicker::sizeHint() const
{
    return {300, fontMetrics().height() + 4};
}

void TipsTicker::step()
{
    if (m_caption.isEmpty())
        return;
    const int textWidth = fontMetrics().horizontalAdvance(m_caption);
    ++m_offset;
    // Enter again from the right once the text has left on the left.
    if (m_offset > width() + textWidth)
        m_offset = 0;
    update();
}

void TipsTicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QColor(0, 0, 128));
    const int x = width() - m_offset;
    p.drawText(QRect(x, 0, fontMetrics().horizontalAdvance(m_caption) + 4, height()),
               Qt::AlignVCenter | Qt::AlignLeft, m_caption);
}

void TipsTicker::showEvent(QShowEvent *)
{
    m_timer.start();
}

void TipsTicker::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

} // namespace sp
