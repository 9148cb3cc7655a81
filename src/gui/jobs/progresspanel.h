#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace sp {

// A job's progress panel: caption, retry label and cancel button. Visible exactly while a
// job runs; the commands that could interfere look at it before they start.
class ProgressPanel final : public QFrame
{
    Q_OBJECT
public:
    // names: panel, caption label, retry label, cancel button.
    ProgressPanel(const QString &panelName, const QString &captionName, const QString &retryName,
                  const QString &cancelName, QWidget *parent);

    QLabel *caption() const { return m_caption; }
    QLabel *retryLabel() const { return m_retry; }
    QPushButton *cancelButton() const { return m_cancel; }
    void setCaptionText(const QString &text);

    // Centres the panel horizontally over `area` (in the parent's coordinates), its top at half
    // the area's height below the area's top.
    void placeOver(const QRect &area);
    // Centres the panel in `area` (in the parent's coordinates).
    void centreIn(const QRect &area);

private:
    QLabel *m_caption;
    QLabel *m_retry;
    QPushButton *m_cancel;
};

} // namespace sp
