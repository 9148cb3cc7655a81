#include "gui/lists/colourscheme.h"

#include <QComboBox>
#include <QPalette>
#include <QWidget>

namespace sp {

namespace {

QString css(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

} // namespace

void ColourScheme::apply(QWidget *window)
{
    const QString sheet =
        QStringLiteral("QMenu { background: %1; }"
                       "QMenu::icon { background: %2; }"
                       "QMenu::item:selected { background: %3; border: 1px solid %4; }"
                       "QToolBar QToolButton:hover, QToolBar QToolButton:pressed"
                       " { background: %3; border: 1px solid %4; }")
            .arg(css(menuBackground()), css(iconBar()), css(highlight()), css(frame()));
    window->setStyleSheet(sheet);
}

void ColourScheme::paintIndexBox(QComboBox *box, int index)
{
    QPalette pal = box->palette();
    const QColor c = indexBoxColour(index);
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Button, c);
    box->setPalette(pal);
    box->setAutoFillBackground(true);
    box->setProperty("indexColour", c);
}

} // namespace sp
