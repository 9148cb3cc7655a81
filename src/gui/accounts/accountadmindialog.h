#pragma once

#include <QDialog>

class QLabel;

namespace sp {

class AccountModiDialog;
class ListView;
class Prompter;

// TfrmAccountAdmin: the list of shop accounts with add, edit and delete.
class AccountAdminDialog final : public QDialog
{
    Q_OBJECT
public:
    AccountAdminDialog(Prompter &prompter, QWidget *parent = nullptr);

    void reload();
    void addAccount();
    void modifyAccount();
    void deleteAccounts();

    ListView *list() const { return m_list; }
    // The account added last while the dialog was open this time; empty when none.
    QString lastAdded() const { return m_lastAdded; }
    AccountModiDialog *editDialog();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Prompter &m_prompter;
    ListView *m_list;
    QLabel *m_status;
    AccountModiDialog *m_edit = nullptr;
    QString m_lastAdded;
};

} // namespace sp
