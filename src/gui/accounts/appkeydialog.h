#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace sp {

class Prompter;

// TfrmAppKey: chooses between the built-in application key and the user's own.
class AppKeyDialog final : public QDialog
{
    Q_OBJECT
public:
    AppKeyDialog(Prompter &prompter, QWidget *parent = nullptr);

    // Fills the dialog from the stored row.
    void load();
    void confirm(); // "确定"

private:
    void updateEnabled();

    Prompter &m_prompter;
    QCheckBox *m_useOwn;
    QLineEdit *m_key;
    QLineEdit *m_secret;
    bool m_secretUnread = false;
};

} // namespace sp
