#include "gui/source/groupfilterbox.h"

#include "core/source/addressgroups.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

namespace sp {

GroupFilterBox::GroupFilterBox(QWidget *parent)
    : QComboBox(parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setMaxVisibleItems(10);
    setMinimumWidth(160);
    // A click in the drop-down toggles a tick and keeps the list open.
    view()->viewport()->installEventFilter(this);

    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *all = new QAction(QStringLiteral("全选"), this);
    all->setObjectName(QStringLiteral("_GroupTickAll"));
    connect(all, &QAction::triggered, this, &GroupFilterBox::tickAll);
    auto *none = new QAction(QStringLiteral("取消全选"), this);
    none->setObjectName(QStringLiteral("_GroupUntickAll"));
    connect(none, &QAction::triggered, this, &GroupFilterBox::untickAll);
    addActions({all, none});
}

void GroupFilterBox::setGroups(const QStringList &names)
{
    m_model->clear();
    m_ticked.clear();
    for (const QString &n : names)
        appendGroup(n);
    showTicks();
}

void GroupFilterBox::appendGroup(const QString &name)
{
    auto *item = new QStandardItem(name);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    m_model->appendRow(item);
}

QStringList GroupFilterBox::groupNames() const
{
    QStringList out;
    for (int i = 0; i < m_model->rowCount(); ++i)
        out << m_model->item(i)->text();
    return out;
}

void GroupFilterBox::restoreTicked(const QStringList &names)
{
    const QStringList all = groupNames();
    m_ticked.clear();
    for (const QString &n : names) {
        if (all.contains(n) && !m_ticked.contains(n) && AddressGroups::canTick(m_ticked, n))
            m_ticked << n;
    }
    showTicks();
}

bool GroupFilterBox::setTicked(const QString &name, bool on)
{
    if (!groupNames().contains(name))
        return false;
    if (on == m_ticked.contains(name))
        return true;
    if (on) {
        if (!AddressGroups::canTick(m_ticked, name)) {
            emit tickRefused(name);
            return false;
        }
        m_ticked << name;
    } else {
        m_ticked.removeAll(name);
    }
    showTicks();
    emit tickedChanged(m_ticked);
    return true;
}

void GroupFilterBox::tickAll()
{
    const QStringList before = m_ticked;
    for (const QString &n : groupNames()) {
        if (!m_ticked.contains(n) && AddressGroups::canTick(m_ticked, n))
            m_ticked << n;
    }
    showTicks();
    if (m_ticked != before)
        emit tickedChanged(m_ticked);
}

void GroupFilterBox::untickAll()
{
    if (m_ticked.isEmpty())
        return;
    m_ticked.clear();
    showTicks();
    emit tickedChanged(m_ticked);
}

void GroupFilterBox::showTicks()
{
    for (int i = 0; i < m_model->rowCount(); ++i) {
        QStandardItem *item = m_model->item(i);
        item->setCheckState(m_ticked.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
    setToolTip(boxText());
    update();
}

bool GroupFilterBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex ix = view()->indexAt(mouse->position().toPoint());
        if (ix.isValid()) {
            const QString name = m_model->itemFromIndex(ix)->text();
            setTicked(name, !m_ticked.contains(name));
        }
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void GroupFilterBox::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    // The box shows the ticked names, not a current item.
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText = boxText();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

} // namespace sp
