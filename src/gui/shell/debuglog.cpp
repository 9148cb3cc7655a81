#include "gui/shell/debuglog.h"

#include "core/shell/sessionmask.h"

namespace sp {

DebugLog::DebugLog(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("_Debug"));
    setPlainText(QStringLiteral("Debug"));
    setMaximumBlockCount(20000); // a long session must not eat the memory
    setFixedHeight(160);
    hide();
}

void DebugLog::appendText(const QString &text)
{
    if (!isVisible())
        return;
    appendPlainText(MaskSessionKeys(text));
}

} // namespace sp
