#pragma once

#include <QPlainTextEdit>

namespace sp {

// The hidden debug log (Ctrl+Alt+I). Session keys are masked before anything is appended.
class DebugLog final : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DebugLog(QWidget *parent = nullptr);
    ~DebugLog() override;

    // Appends when the log is shown; callers need not check.
    void appendText(const QString &text);
    void toggle() { setVisible(!isVisible()); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

} // namespace sp
