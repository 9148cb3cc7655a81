#pragma once

#include "core/source/addresslist.h"
#include "core/source/harvestpage.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace sp {

class PageHarvestJob;
class ProgressPanel;
class Prompter;

// TfrmFormAddURL: item addresses typed, pasted or harvested from a shop's result pages, stored
// into one group of an address list. Created once by the address list dialog and kept.
class AddUrlDialog final : public QDialog
{
    Q_OBJECT

public:
    AddUrlDialog(const QSqlDatabase &db, const HarvestAddresses &addresses, Prompter &prompter,
                 QWidget *parent = nullptr);
    ~AddUrlDialog() override;

    // Opens modally for the list kind and the group the addresses go to (the first ticked
    // group's key, 0 when there is none), with the window caption. True when addresses were
    // stored: the address list then reloads.
    bool run(ListKind kind, qint64 groupKey, const QString &caption);
    // The opening sequence of run() without showing: settings loaded, text box cleared.
    void prepare(ListKind kind, qint64 groupKey, const QString &caption);

    void search();       // "搜索"
    void addToList();    // "添加至下载源"
    void cancelSearch(); // "取消" of the progress panel
    void toggleDebug();  // Ctrl+Alt+I

    ListKind kind() const { return m_kind; }
    qint64 groupKey() const { return m_groupKey; }
    PageHarvestJob *job() const { return m_job; }
    // "共 n 项" for the lines of a text, as the status bar counts them.
    static QString countText(const QString &text);

    void reject() override;

protected:
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPanel(const QString &caption);
    void hidePanel();
    void onPageRead(const QStringList &lines, const QString &caption);
    void onEnded(const HarvestStep &step);
    void appendDebug(const QString &text);
    // Stores the lines and closes with OK; false, with the message shown, when refused.
    bool store(const QStringList &lines);

    QSqlDatabase m_db;
    HarvestAddresses m_addresses;
    Prompter &m_prompter;
    PageHarvestJob *m_job;
    ListKind m_kind = ListKind::Source;
    qint64 m_groupKey = 0;

    QWidget *m_searchPanel;
    QComboBox *m_type;
    QLineEdit *m_shopUrl;
    QLineEdit *m_keyword;
    QPushButton *m_searchButton;
    QPlainTextEdit *m_url;
    QPlainTextEdit *m_debug;
    QPushButton *m_addButton;
    QPushButton *m_cancelButton;
    QLabel *m_status;
    ProgressPanel *m_panel;
};

} // namespace sp
