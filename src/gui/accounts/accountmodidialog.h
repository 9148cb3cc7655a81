#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QSqlDatabase;

namespace sp {

class Prompter;

// TfrmAccountModi: adds or edits one shop account.
class AccountModiDialog final : public QDialog
{
    Q_OBJECT
public:
    AccountModiDialog(Prompter &prompter, QWidget *parent = nullptr);

    // uniqid 0: a new account with empty fields; otherwise the row's values with the password
    // shown as the placeholder.
    void prepareNew();
    void prepareEdit(qint64 uniqid, const QString &userName, const QString &storedPassword,
                     const QString &remark);
    qint64 uniqid() const { return m_uniqid; }
    // The member name as typed (trimmed), after an accepted confirm the name saved.
    QString userName() const;

    void confirm(); // "确认"

protected:
    void showEvent(QShowEvent *event) override;

private:
    Prompter &m_prompter;
    QLineEdit *m_userName;
    QLineEdit *m_password;
    QPlainTextEdit *m_remark;
    qint64 m_uniqid = 0;
    QString m_storedHint;
};

} // namespace sp
