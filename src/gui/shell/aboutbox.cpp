#include "gui/shell/aboutbox.h"

#include "core/base/buildinfo.h"
#include "core/shell/processstate.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace sp {

AboutBox::AboutBox(const QString &programVersion, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TfrmAbout"));
    setFixedSize(420, 260);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    const QStringList lines = {
        ProcessState::displayNameText(),
        QStringLiteral("版本：") + BuildInfo::versionLine(programVersion),
        QString(),
        QStringLiteral("StockPilot 开发组"),
        QStringLiteral("联系: support@stockpilot.example.com"),
    };
    for (int i = 0; i < lines.size(); ++i) {
        auto *label = new QLabel(lines.at(i), this);
        if (i == 1)
            label->setObjectName(QStringLiteral("lblVersion"));
        if (i == 0) {
            QFont f = label->font();
            f.setPointSize(f.pointSize() + 5);
            f.setBold(true);
            label->setFont(f);
        }
        label->installEventFilter(this);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    auto *close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(close, &QShortcut::activated, this, &QDialog::accept);
}

void AboutBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(246, 246, 246));
    g.setColorAt(1, QColor(233, 238, 238));
    p.fillRect(rect(), g);
    p.setPen(QColor(168, 4, 4));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void AboutBox::mouseReleaseEvent(QMouseEvent *)
{
    accept();
}

bool AboutBox::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        accept();
        return true;
    }
    return false;
}

} // namespace sp
