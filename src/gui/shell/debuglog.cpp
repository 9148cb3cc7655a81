#include "gui/shell/debuglog.h"

#include "core/base/sessionmask.h"
#include "core/top/topdebuglog.h"

namespace sp {

DebugLog::DebugLog(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("_Debug"));
    setPlainText(QStringLiteral("Debug"));
    setMaximumBlockCount(20000); // a long session must not eat the memory
    setFixedHeight(160);
    hide();
}

DebugLog::~DebugLog()
{
    TopDebugLog::setSink({});
}

// The gateway's requests and answers reach the log only while it is shown.
void DebugLog::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    TopDebugLog::setSink([this](const QString &text) { appendText(text); });
}

void DebugLog::hideEvent(QHideEvent *event)
{
    QPlainTextEdit::hideEvent(event);
    TopDebugLog::setSink({});
}

void DebugLog::appendText(const QString &text)
{
    if (!isVisible())
        return;
    appendPlainText(MaskSessionKeys(text));
}

} // namespace sp
