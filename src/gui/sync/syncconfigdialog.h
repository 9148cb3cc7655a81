#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace sp {

class Prompter;

// TfrmSyncConfig "设置同步计划": the sync plan's interval and its two steps. Every show loads
// the stored settings; "确定" stores them.
class SyncConfigDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit SyncConfigDialog(Prompter &prompter, QWidget *parent = nullptr);

    // FormShow: the stored settings into the controls.
    void load();
    // _OKClick.
    void confirm();

    static QString savedText() { return QStringLiteral("设置同步计划完成,请确认."); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Prompter &m_prompter;
    QSpinBox *m_minute;
    QCheckBox *m_download;
    QCheckBox *m_upload;
};

} // namespace sp
