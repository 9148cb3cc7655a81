#pragma once

#include "gui/tools/checktoolshost.h"

#include <QDialog>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace sp {

class BackgroundReader;
class ListView;

// TfrmTotalForm1 " 关联值检查工具": the association values that are not unique among the
// source rows and among the account's target rows. Each showing runs the check again on the
// current data and association choice. Reads only, so it opens while a job runs.
class AssociationCheckDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit AssociationCheckDialog(CheckToolsHost host, QWidget *parent = nullptr);

    ListView *sourceList() const { return m_source; }
    ListView *targetList() const { return m_target; }
    QMenu *sourcePopup() const { return m_sourcePopup; }
    QMenu *targetPopup() const { return m_targetPopup; }

    // FormShow: captions for the association choice, then both lists, read off the GUI
    // thread; they replace the lists when they arrive.
    void FormShow();
    bool isLoading() const;

signals:
    // Both lists of a check arrived and are shown (or its failure was reported).
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    CheckToolsHost m_host;
    ListView *m_source = nullptr;
    ListView *m_target = nullptr;
    QLabel *m_uniqid = nullptr;
    QPushButton *m_cancel = nullptr;
    QMenu *m_sourcePopup = nullptr;
    QMenu *m_targetPopup = nullptr;
    QAction *m_sourceCopy = nullptr;
    QAction *m_targetCopy = nullptr;
    BackgroundReader *m_reader = nullptr;
};

} // namespace sp
