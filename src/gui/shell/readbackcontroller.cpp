#include "gui/shell/readbackcontroller.h"

#include "core/jobs/job.h"
#include "core/sync/readbackjob.h"
#include "core/sync/uploadrun.h"
#include "core/target/comparison.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/debuglog.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/target/comparisonview.h"

#include <QLabel>
#include <QStatusBar>

namespace sp {

ReadBackController::ReadBackController(MainWindow *window)
    : QObject(window), m_window(window), m_summary(new QLabel(window->statusBar()))
{
    m_summary->setObjectName(QStringLiteral("_lblReadBack"));
    window->statusBar()->addWidget(m_summary);
}

void ReadBackController::follow(UploadRun *upload)
{
    connect(upload, &UploadRun::jobStarted, this, [this, upload](Job *job) {
        if (job == static_cast<Job *>(upload->readBackJob()))
            m_summary->setText(QStringLiteral("正在核对上传结果..."));
    });
    connect(upload, &UploadRun::finished, this,
            [this, upload](const UploadReport &report) { onFinished(upload, report); });
}

void ReadBackController::onFinished(UploadRun *upload, const UploadReport &report)
{
    // A run that wrote nothing read nothing back.
    if (!report.readBackRan)
        return;
    if (report.readBackCompleted) {
        m_summary->setText(report.readBackSummary);
        m_window->debugLog()->appendText(report.readBackSummary);
        if (!report.readBackDetail.isEmpty())
            m_window->debugLog()->appendText(report.readBackDetail);
        tick(upload->keysToTick());
    } else {
        const QString text = QStringLiteral("核对上传结果未完成: ") + report.readBackSummary;
        m_summary->setText(text);
        m_window->debugLog()->appendText(text);
    }
    emit finished(report.readBackCompleted ? report.readBackSummary : QString());
}

void ReadBackController::tick(const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    ComparisonView *view = m_window->comparison()->view();
    // The run's end reloads the list: the ticks go on the rows it brings.
    if (view->isLoading()) {
        auto *once = new QObject(this);
        connect(view, &ComparisonView::reloaded, once, [this, keys, once] {
            once->deleteLater();
            tick(keys);
        });
        return;
    }
    ListModel *model = m_window->objectArea()->comparisonList()->listModel();
    for (const QString &key : keys) {
        const int row = model->rowOfKey(ComparisonList::kKey, key);
        if (row >= 0)
            model->setChecked(row, true);
    }
}

} // namespace sp
