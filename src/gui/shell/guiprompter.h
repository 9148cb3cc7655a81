#pragma once

#include "core/base/prompter.h"

class QWidget;

namespace sp {

// The Prompter of the running program: Qt dialogs over the active window.
class GuiPrompter final : public Prompter
{
public:
    GuiPrompter() = default;

    void message(const QString &caption, const QString &text, PromptIcon icon) override;
    bool ask(const QString &caption, const QString &text, PromptIcon icon) override;
    std::optional<QString> inputText(const QString &caption, const QString &label,
                                     const QString &initial) override;
    QString openFileName(const QString &caption, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &filter,
                         const QString &suggestedName) override;
    void setClipboardText(const QString &text) override;
    bool openUrl(const QString &url) override;

private:
    static QWidget *parentWindow();
};

} // namespace sp
