#pragma once

#include "core/tools/checkstatistics.h"
#include "gui/tools/checktoolshost.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;

namespace sp {

class BackgroundReader;
class ListView;

// TfrmTotalForm "源与目标宝贝检查统计工具": per key, the SKU rows of the source side and of
// the target shop, and the rows of one key on both sides. Each showing rebuilds it from the
// current data and association choice. Reads only, so it opens while a job runs.
class CheckStatisticsDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit CheckStatisticsDialog(CheckToolsHost host, QWidget *parent = nullptr);

    ListView *statistics() const { return m_statistics; }
    ListView *sourceDetails() const { return m_sourceDetails; }
    ListView *targetDetails() const { return m_targetDetails; }
    QMenu *statisticsPopup() const { return m_statisticsPopup; }
    QMenu *sourcePopup() const { return m_sourcePopup; }
    QMenu *targetPopup() const { return m_targetPopup; }

    CheckStatisticsQuery query() const;
    // GetTotalData: rebuilds the statistics list. The rows are read off the GUI thread and
    // replace the list when they arrive; a later read supersedes it.
    void GetTotalData();
    // _RzListViewDblClick: the rows of the statistics row's key on both sides, read off the
    // GUI thread. Ignored while the statistics are read: the row may be gone.
    void showDetails(int row);
    // A read of the statistics, the details or the item pages has not arrived yet.
    bool isLoading() const;
    // N1Click: the keys of the selected statistics rows.
    void copyKeys();
    // URL1Click: the item pages of the source items with the selected keys, looked up off the
    // GUI thread. Ignored while a read is on its way: the rows may be replaced.
    void copyUrls();

signals:
    // A read arrived and is shown or copied (or its failure was reported).
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildPopups();
    void FormShow();
    void optionClicked();
    void sourceClicked();
    void clearDetails();
    BackgroundReader *reader();
    void readFailed(const QString &error);

    CheckToolsHost m_host;
    int m_association = 0; // the choice of the last showing
    ListView *m_statistics = nullptr;
    ListView *m_sourceDetails = nullptr;
    ListView *m_targetDetails = nullptr;
    QRadioButton *m_op1 = nullptr;
    QRadioButton *m_op2 = nullptr;
    QRadioButton *m_total1 = nullptr;
    QRadioButton *m_total2 = nullptr;
    QCheckBox *m_only = nullptr;
    QLabel *m_sourceTitle = nullptr;
    QPushButton *m_cancel = nullptr;
    QMenu *m_statisticsPopup = nullptr;
    QMenu *m_sourcePopup = nullptr;
    QMenu *m_targetPopup = nullptr;
    BackgroundReader *m_reader = nullptr;
    bool m_readingStatistics = false;
};

} // namespace sp
