#pragma once

#include "core/base/prompter.h"

#include <QList>
#include <QStringList>
#include <QVariant>

namespace sp {

// A Prompter for tests: it answers questions, input boxes and file dialogs from a script in
// order and records every text shown. An answer asked for with an empty script is recorded as
// unexpected and answered "No" / cancelled, so a test can assert that nothing unplanned was asked.
class ScriptedPrompter final : public Prompter
{
public:
    enum class Kind { Message, Question, Input, OpenFile, SaveFile, Clipboard, OpenUrl };

    struct Entry
    {
        Kind kind;
        QString caption;
        QString text;
        PromptIcon icon;
    };

    // Script answers: a bool for a question, a QString for an input box or file dialog
    // (a null QVariant cancels an input box).
    void answer(const QVariant &value) { m_script.append(value); }
    void answerYes() { answer(true); }
    void answerNo() { answer(false); }

    const QList<Entry> &entries() const { return m_entries; }
    // The texts shown or asked, in order.
    QStringList texts() const;
    QStringList unexpected() const { return m_unexpected; }
    int remainingAnswers() const { return int(m_script.size()); }
    QString clipboard() const { return m_clipboard; }
    QStringList openedUrls() const { return m_openedUrls; }
    void clear();

    void message(const QString &caption, const QString &text, PromptIcon icon) override;
    bool ask(const QString &caption, const QString &text, PromptIcon icon) override;
    std::optional<QString> inputText(const QString &caption, const QString &label,
                                     const QString &initial) override;
    QString openFileName(const QString &caption, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &filter,
                         const QString &suggestedName) override;
    void setClipboardText(const QString &text) override;
    bool openUrl(const QString &url) override;

    bool openUrlResult = true;

private:
    QVariant next(const QString &what);

    QList<QVariant> m_script;
    QList<Entry> m_entries;
    QStringList m_unexpected;
    QString m_clipboard;
    QStringList m_openedUrls;
};

} // namespace sp
