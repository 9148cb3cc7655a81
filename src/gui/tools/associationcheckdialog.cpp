#include "gui/tools/associationcheckdialog.h"

#include "core/base/prompter.h"
#include "core/db/backgroundreader.h"
#include "core/db/database.h"
#include "core/tools/associationcheck.h"
#include "core/tools/checkkey.h"
#include "gui/lists/listview.h"
#include "gui/source/itemlistcommands.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace sp {

namespace {

QList<ListColumn> columns(int association)
{
    return {{QStringLiteral("序号"), 50},
            {CheckKey::caption(association), 150},
            {QStringLiteral("唯一值"), 300},
            {QStringLiteral("个数"), 60}};
}

QLabel *label(const QString &name, const QString &caption, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

// "复制主商家编码(&C)    " or "复制货号(&C)    ", the copy entry of both lists.
QString copyCaption(int association)
{
    return QStringLiteral("复制%1(&C)    ").arg(CheckKey::caption(association));
}

// A list's popup with its one copy entry: the key of the selected row.
QMenu *copyPopup(ListView *list, const QString &menuName, const QString &entryName, QAction **entry)
{
    auto *menu = new QMenu(list);
    menu->setObjectName(menuName);
    *entry = AddNamedAction(menu, entryName, copyCaption(0));
    QObject::connect(*entry, &QAction::triggered, list,
                     [list] { list->copyColumn(AssociationCheck::kKey); });
    QObject::connect(
        list, &QWidget::customContextMenuRequested, menu,
        [list, menu](const QPoint &at) { menu->popup(list->viewport()->mapToGlobal(at)); });
    return menu;
}

} // namespace

AssociationCheckDialog::AssociationCheckDialog(CheckToolsHost host, QWidget *parent)
    : QDialog(parent), m_host(std::move(host))
{
    setObjectName(QStringLiteral("TfrmTotalForm1"));
    setWindowTitle(QStringLiteral(" 关联值检查工具"));
    setWindowModality(Qt::ApplicationModal);
    resize(720, 560);
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(label(QStringLiteral("Label1"),
                            QStringLiteral("以下是源宝贝关联值不唯一的宝贝,为了保证同步的准确性"
                                           "，请维护它."),
                            this));
    m_source = new ListView(QStringLiteral("_RzListViewSource"), this);
    layout->addWidget(m_source, 1);
    layout->addWidget(label(QStringLiteral("Label2"),
                            QStringLiteral("以下是目标宝贝关联值不唯一的宝贝,为了保证同步的准确性"
                                           "，请维护它."),
                            this));
    m_target = new ListView(QStringLiteral("_RzListViewObject"), this);
    layout->addWidget(m_target, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(label(QStringLiteral("Label3"), QStringLiteral("当前唯一值设置:"), this));
    m_uniqid = label(QStringLiteral("lblUniqid"), QString(), this);
    bottom->addWidget(m_uniqid);
    bottom->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("Button1"));
    m_cancel->setAutoDefault(false);
    bottom->addWidget(m_cancel);
    layout->addLayout(bottom);

    m_source->setColumns(columns(0));
    m_target->setColumns(columns(0));
    m_sourcePopup =
        copyPopup(m_source, QStringLiteral("PopupMenu1"), QStringLiteral("N1"), &m_sourceCopy);
    m_targetPopup = copyPopup(m_target, QStringLiteral("PopupMenu2"), QStringLiteral("MenuItem1"),
                              &m_targetCopy);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::close);
}

void AssociationCheckDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_host.applyColours)
        m_host.applyColours(this);
    FormShow();
}

void AssociationCheckDialog::FormShow()
{
    const ComparisonQuery query = m_host.query ? m_host.query() : ComparisonQuery();
    const int choice = query.association;
    m_uniqid->setText(AssociationCheck::associationText(choice));
    m_source->setColumns(columns(choice));
    m_target->setColumns(columns(choice));
    m_sourceCopy->setText(copyCaption(choice));
    m_targetCopy->setText(copyCaption(choice));

    if (!m_reader) {
        m_reader = new BackgroundReader(Database::connection().databaseName(),
                                        QStringLiteral("AssociationCheck"), this);
        connect(m_reader, &BackgroundReader::failed, this, [this](quint64, const QString &error) {
            m_source->listModel()->clear();
            m_target->listModel()->clear();
            prompter().error(error);
            emit loaded();
        });
    }
    m_reader->read([query](const QSqlDatabase &db) { return AssociationCheck(db).run(query); },
                   [this](quint64, AssociationCheck::Result &&r) {
                       m_source->listModel()->setRows(std::move(r.source));
                       m_target->listModel()->setRows(std::move(r.target));
                       if (!r.error.isEmpty())
                           prompter().error(r.error);
                       emit loaded();
                   });
}

bool AssociationCheckDialog::isLoading() const
{
    return m_reader && m_reader->isReading();
}

} // namespace sp
