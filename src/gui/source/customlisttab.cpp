#include "gui/source/customlisttab.h"

#include "core/base/prompter.h"
#include "core/base/texthelpers.h"
#include "core/db/backgroundreader.h"
#include "core/db/database.h"
#include "core/lists/customlistimport.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/lists/objectlookup.h"
#include "gui/source/addressselection.h"
#include "gui/source/customlistcaptions.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <utility>

namespace sp {

namespace {

struct TabNames
{
    QString bar;
    QString append;
    QString import;
    QString importCaption;
    QString keyword;
    QString search;
    QString totals;
};

TabNames namesOf(CustomListKind kind)
{
    if (kind == CustomListKind::Price)
        return {QStringLiteral("_PanelSourcePriceTop"),    QStringLiteral("_chkAppend"),
                QStringLiteral("_Import_Price"),           QStringLiteral("导入商品价格列表..."),
                QStringLiteral("_SourceKeywordPrice"),     QStringLiteral("_SourceSearchPrice"),
                QStringLiteral("_PanelSource_Total_Price")};
    return {QStringLiteral("_PanelSourceStockTop"),
            QStringLiteral("_appendStock"),
            QStringLiteral("_ImportStock"),
            QStringLiteral("导入商品库存列表..."),
            QStringLiteral("_SourceKeywordStock"),
            QStringLiteral("_SourceSearchStock"),
            QStringLiteral("_PanelSource_Total_Stock")};
}

} // namespace

CustomListTab::CustomListTab(CustomListKind kind, ListView *list, CustomListHost host,
                             QObject *parent)
    : QObject(parent), m_kind(kind), m_list(list), m_host(std::move(host))
{
    const QStringList captions = CustomList::columnCaptions(kind);
    const QList<int> widths = CustomListCaptions::columnWidths(kind);
    QList<ListColumn> columns;
    for (int i = 0; i < captions.size(); ++i) {
        columns.append({captions.at(i), widths.value(i, -1)});
        m_list->setColumnSortRule(i, CustomList::sortRule(kind, i));
    }
    m_list->setColumns(columns);
    m_totals = requireObject<QLabel>(m_list->parentWidget(), namesOf(kind).totals);
    m_totals->setText(CustomListText::initialTotals());
    buildBar();
}

void CustomListTab::buildBar()
{
    const TabNames names = namesOf(m_kind);
    QWidget *page = m_list->parentWidget();
    auto *bar = new QWidget(page);
    bar->setObjectName(names.bar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);

    m_appendBox = new QCheckBox(QStringLiteral("追加模式"), bar);
    m_appendBox->setObjectName(names.append);
    // The import reads the mode the box last reported.
    connect(m_appendBox, &QCheckBox::toggled, this, [this](bool on) { m_append = on; });
    row->addWidget(m_appendBox);
    m_import = new QPushButton(names.importCaption, bar);
    m_import->setObjectName(names.import);
    connect(m_import, &QPushButton::clicked, this, &CustomListTab::importClick);
    row->addWidget(m_import);
    if (m_kind == CustomListKind::Price) {
        m_missingOnly = new QCheckBox(QStringLiteral("仅显示目标列表没有的商品"), bar);
        m_missingOnly->setObjectName(QStringLiteral("_chkShowPriceList"));
        connect(m_missingOnly, &QCheckBox::clicked, this, [this] { load({}); });
        row->addWidget(m_missingOnly);
    } else {
        m_merge = new QPushButton(CustomListCaptions::mergeButton(), bar);
        m_merge->setObjectName(QStringLiteral("RzBitBtn2"));
        connect(m_merge, &QPushButton::clicked, this, &CustomListTab::mergeClick);
        row->addWidget(m_merge);
    }
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("关键字:"), bar));
    m_keyword = new QLineEdit(bar);
    m_keyword->setObjectName(names.keyword);
    m_keyword->setFixedWidth(160);
    row->addWidget(m_keyword);
    m_search = new QPushButton(QStringLiteral("搜索"), bar);
    m_search->setObjectName(names.search);
    connect(m_search, &QPushButton::clicked, this, &CustomListTab::search);
    row->addWidget(m_search);
    // The stock tab's keyword box has no Enter of its own.
    if (m_kind == CustomListKind::Price)
        connect(m_keyword, &QLineEdit::returnPressed, this, &CustomListTab::search);

    if (auto *layout = qobject_cast<QVBoxLayout *>(page->layout()))
        layout->insertWidget(0, bar);
    else
        qFatal("the %s tab has no column layout", qPrintable(m_list->objectName()));
}

void CustomListTab::showPanel(const QString &caption)
{
    ProgressPanel *panel = m_host.panel;
    if (!panel)
        return;
    panel->cancelButton()->hide();
    panel->setCaptionText(caption);
    if (m_host.panelArea)
        panel->placeOver(m_host.panelArea());
    panel->show();
    panel->raise();
}

void CustomListTab::hidePanel()
{
    if (ProgressPanel *panel = m_host.panel) {
        panel->hide();
        panel->cancelButton()->show();
    }
}

void CustomListTab::showShown(int count)
{
    m_totals->setText(CustomListText::shownText(count));
}

struct CustomListTab::Loaded
{
    std::vector<ListRow> rows;
    QString error;
};

BackgroundReader *CustomListTab::reader()
{
    if (m_reader)
        return m_reader;
    // One reader for both tabs, kept by the panel they share: a load in one tab supersedes a
    // load still reading in the other, and the panel goes when the newest lands.
    static const QString name = QStringLiteral("_CustomListReader");
    QObject *owner = m_host.panel ? static_cast<QObject *>(m_host.panel) : this;
    m_reader = owner->findChild<BackgroundReader *>(name, Qt::FindDirectChildrenOnly);
    if (!m_reader) {
        m_reader = new BackgroundReader(Database::connection().databaseName(),
                                        QStringLiteral("CustomListReader"), owner);
        m_reader->setObjectName(name);
    }
    connect(m_reader, &BackgroundReader::failed, this,
            [this](quint64 ticket, const QString &error) {
                if (ticket == m_ticket)
                    landed({}, error);
            });
    return m_reader;
}

bool CustomListTab::isLoading() const
{
    // A load the other tab started since then took this one's place.
    return m_ticket != 0 && m_reader && m_reader->isNewest(m_ticket);
}

void CustomListTab::load(const QString &keyword)
{
    // The panel may show for a load still reading: this one takes its place.
    if (refused() && !reader()->isReading())
        return;
    CustomListFilter filter;
    filter.keyword = keyword;
    if (m_missingOnly && m_missingOnly->isChecked()) {
        filter.missingInTarget = true;
        filter.account = m_host.account ? m_host.account() : QString();
    }
    showPanel(CustomListText::loadingCaption());
    // The panel covers the list until the new rows land: the old ones go now, so a reload
    // never holds the list twice.
    m_list->listModel()->clear();
    const CustomListKind kind = m_kind;
    QPointer<CustomListTab> self(this);
    m_ticket = reader()->read(
        [kind, filter](const QSqlDatabase &db) {
            Loaded l;
            l.rows = LoadCustomList(db, kind, filter, &l.error);
            return l;
        },
        [self](quint64, Loaded &&l) {
            if (self)
                self->landed(std::move(l.rows), l.error);
        });
}

void CustomListTab::landed(std::vector<ListRow> rows, const QString &error)
{
    m_ticket = 0;
    const int count = int(rows.size());
    m_list->listModel()->setRows(std::move(rows));
    hidePanel();
    showShown(count);
    if (!error.isEmpty())
        prompter().error(error);
    // With its panel gone, a list that compares with these rows may read them again.
    if (std::exchange(m_changed, false) && m_host.listChanged)
        m_host.listChanged(m_kind);
    emit loaded();
}

void CustomListTab::search()
{
    const QString text = m_keyword->text();
    load(m_kind == CustomListKind::Price ? Trim(text) : text);
}

void CustomListTab::importClick()
{
    if (refused())
        return;
    const QString path = prompter().openFileName(CustomListCaptions::importTitle(m_kind),
                                                 CustomListCaptions::importFilter());
    if (path.isEmpty())
        return;
    // A job may have taken the panel while the dialogs were open.
    if (!prompter().askYesNo(CustomListText::importQuestion(m_kind)) || refused())
        return;
    if (!m_importer) {
        m_importer = new CustomListImporter(Database::connection().databaseName(), this);
        connect(m_importer, &CustomListImporter::progress, this, [this](int line, int lines) {
            if (m_host.panel)
                m_host.panel->setCaptionText(
                    CustomListText::importProgressCaption(m_kind, line, lines));
        });
        connect(m_importer, &CustomListImporter::finished, this, &CustomListTab::importFinished);
    }
    showPanel(CustomListText::importCaption(m_kind));
    if (m_host.enableControl)
        m_host.enableControl(false);
    if (!m_importer->start(m_kind, path, m_append)) {
        // Only one import runs at a time, and the panel keeps a second from being asked for.
        if (m_host.enableControl)
            m_host.enableControl(true);
        hidePanel();
    }
}

void CustomListTab::importFinished(const CustomImportResult &result)
{
    hidePanel();
    if (m_host.enableControl)
        m_host.enableControl(true);
    if (result.ok)
        prompter().info(result.message);
    else
        prompter().warn(result.message);
    // An import is stored whole or not at all: only a stored one changes the list.
    m_changed = result.ok;
    load({});
}

void CustomListTab::mergeClick()
{
    if (refused() || m_kind != CustomListKind::Stock)
        return;
    if (!prompter().askYesNo(CustomListText::mergeQuestion()))
        return;
    const CustomListResult r = MergeCustomStockRows(Database::connection());
    if (!r.ok) {
        prompter().error(r.message);
        return;
    }
    prompter().info(CustomListText::mergeDone());
    m_changed = true;
    load(m_keyword->text());
}

void CustomListTab::selectAll()
{
    m_list->selectAllRows();
}

void CustomListTab::copy(int subItem)
{
    m_list->copyColumn(subItem);
}

void CustomListTab::edit(int subItem)
{
    if (refused())
        return;
    const int row = AddressSelection::namedRow(m_list);
    if (row < 0) {
        prompter().warn(CustomListText::noEditSelection());
        return;
    }
    const QString old = m_list->listModel()->row(row).cell(subItem);
    const qint64 id = CustomList::keyOf(m_kind, m_list->listModel()->row(row));
    const std::optional<QString> value =
        prompter().inputText(CustomListCaptions::editCaption(m_kind, subItem, old),
                             CustomListCaptions::editLabel(), old);
    if (!value || *value == old)
        return;
    const CustomListResult r =
        EditCustomListCell(Database::connection(), m_kind, id, subItem, *value, old);
    if (!r.ok) {
        prompter().warn(r.message);
        return;
    }
    // The row is found again by its key: the box ran an event loop of its own.
    const int now = rowOfKey(id);
    if (r.changed > 0 && now >= 0)
        m_list->listModel()->setCell(now, subItem, r.cell);
}

int CustomListTab::rowOfKey(qint64 id) const
{
    const std::vector<ListRow> &rows = m_list->listModel()->rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (CustomList::keyOf(m_kind, rows[i]) == id)
            return int(i);
    }
    return -1;
}

void CustomListTab::deleteSelected()
{
    if (refused())
        return;
    const std::vector<int> rows = m_list->selectedRowIndices();
    if (rows.empty()) {
        prompter().warn(CustomListText::noDeleteSelection());
        m_list->setFocus();
        return;
    }
    QList<qint64> ids;
    for (int row : rows)
        ids.append(CustomList::keyOf(m_kind, m_list->listModel()->row(row)));
    const QString code = m_list->listModel()->row(AddressSelection::namedRow(m_list)).cell(0);
    if (!prompter().askYesNo(CustomListText::deleteQuestion(int(ids.size()), code)))
        return;
    const CustomListResult r = DeleteCustomListRows(Database::connection(), m_kind, ids);
    if (!r.ok) {
        prompter().error(r.message);
        return;
    }
    // By key again: the question ran an event loop of its own.
    const QSet<qint64> gone(ids.cbegin(), ids.cend());
    std::vector<int> indices;
    const std::vector<ListRow> &shown = m_list->listModel()->rows();
    for (size_t i = 0; i < shown.size(); ++i) {
        if (gone.contains(CustomList::keyOf(m_kind, shown[i])))
            indices.push_back(int(i));
    }
    m_list->listModel()->removeRowIndices(std::move(indices));
    showShown(m_list->listModel()->rowCount());
}

void CustomListTab::clear()
{
    if (refused())
        return;
    if (!prompter().askYesNo(CustomListText::clearQuestion(m_kind)))
        return;
    const CustomListResult r = ClearCustomList(Database::connection(), m_kind);
    if (!r.ok) {
        prompter().error(r.message);
        return;
    }
    prompter().info(CustomListText::clearDone(m_kind));
    load(m_keyword->text());
}

} // namespace sp
