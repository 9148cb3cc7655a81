#include "gui/source/movetogroupdialog.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/source/addressgroups.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sp {

MoveToGroupDialog::MoveToGroupDialog(Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_prompter(prompter), m_groups(new QComboBox(this))
{
    setObjectName(QStringLiteral("TfrmMoveToGroup"));
    setWindowTitle(QStringLiteral("移动到组..."));
    m_groups->setObjectName(QStringLiteral("_GroupList"));
    m_groups->setMinimumWidth(220);
    auto *label = new QLabel(QStringLiteral("请选择组:"), this);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("_OK"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("_Cancel"));
    connect(ok, &QPushButton::clicked, this, &MoveToGroupDialog::okClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_groups);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void MoveToGroupDialog::prepare(ListKind kind, const QList<qint64> &ids)
{
    m_kind = kind;
    m_ids = ids;
    m_groups->clear();
    for (const AddressGroup &g : AddressGroups(Database::connection(), kind).groups())
        m_groups->addItem(g.name, g.id);
    m_groups->setCurrentIndex(m_groups->count() > 0 ? 0 : -1);
}

void MoveToGroupDialog::okClick()
{
    if (m_groups->currentIndex() < 0) {
        m_prompter.warn(QStringLiteral("请选择组."));
        return;
    }
    const QString name = m_groups->currentText();
    if (!m_prompter.askYesNo(AddressList::moveQuestion(int(m_ids.size()), name)))
        return;
    const ListResult r = AddressList(Database::connection(), m_kind)
                             .moveToGroup(m_ids, m_groups->currentData().toLongLong());
    if (!r.ok) {
        m_prompter.warn(r.message);
        return;
    }
    m_prompter.info(r.message);
    accept();
}

} // namespace sp
