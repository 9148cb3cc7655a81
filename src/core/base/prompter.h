#pragma once

#include <QString>

#include <optional>

namespace sp {

enum class PromptIcon { Information, Warning, Error, Question };

// Everything the program shows to or asks of the user goes through one Prompter: message
// boxes, Yes/No questions, input boxes, file dialogs, clipboard writes and opening an address.
// The GUI implements it with Qt dialogs; tests script it. Logic never shows a
// dialog itself.
class Prompter
{
public:
    virtual ~Prompter() = default;

    virtual void message(const QString &caption, const QString &text, PromptIcon icon) = 0;
    // A Yes/No question; true for Yes.
    virtual bool ask(const QString &caption, const QString &text,
                     PromptIcon icon = PromptIcon::Question) = 0;
    // An input box; nullopt when the user cancels.
    virtual std::optional<QString> inputText(const QString &caption, const QString &label,
                                             const QString &initial = {}) = 0;
    // File dialogs; an empty text when the user cancels.
    virtual QString openFileName(const QString &caption, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &filter,
                                 const QString &suggestedName = {}) = 0;
    virtual void setClipboardText(const QString &text) = 0;
    // Opens an address (web page, mailto:, file) with the desktop's handler; false on failure.
    virtual bool openUrl(const QString &url) = 0;

    // Convenience forms of the boxes the program uses everywhere.
    void info(const QString &text) { message(tipCaption(), text, PromptIcon::Information); }
    void warn(const QString &text) { message(tipCaption(), text, PromptIcon::Warning); }
    void error(const QString &text) { message(tipCaption(), text, PromptIcon::Error); }
    bool askYesNo(const QString &text) { return ask(tipCaption(), text, PromptIcon::Question); }

    static QString tipCaption() { return QStringLiteral("提示"); }
    static QString errorCaption() { return QStringLiteral("错误"); }
};

// The prompter of the running program. Set once by the GUI at start (or by a test); every
// caller that needs to show something asks here. Asking before one is set is a programming
// error and ends the program with a message (qFatal), never a silent "No".
Prompter &prompter();
void setPrompter(Prompter *prompter);

} // namespace sp
