#include "scriptedprompter.h"

namespace sp {

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const Entry &e : m_entries)
        out.append(e.text);
    return out;
}

void ScriptedPrompter::clear()
{
    m_script.clear();
    m_entries.clear();
    m_unexpected.clear();
    m_clipboard.clear();
    m_openedUrls.clear();
}

QVariant ScriptedPrompter::next(const QString &what)
{
    if (m_script.isEmpty()) {
        m_unexpected.append(what);
        return {};
    }
    return m_script.takeFirst();
}

void ScriptedPrompter::message(const QString &caption, const QString &text, PromptIcon icon)
{
    m_entries.append({Kind::Message, caption, text, icon});
}

bool ScriptedPrompter::ask(const QString &caption, const QString &text, PromptIcon icon)
{
    m_entries.append({Kind::Question, caption, text, icon});
    const QVariant v = next(text);
    return v.isValid() && v.toBool();
}

std::optional<QString> ScriptedPrompter::inputText(const QString &caption, const QString &label,
                                                   const QString &)
{
    m_entries.append({Kind::Input, caption, label, PromptIcon::Question});
    const QVariant v = next(label);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

QString ScriptedPrompter::openFileName(const QString &caption, const QString &filter)
{
    m_entries.append({Kind::OpenFile, caption, filter, PromptIcon::Question});
    return next(caption).toString();
}

QString ScriptedPrompter::saveFileName(const QString &caption, const QString &filter,
                                       const QString &)
{
    m_entries.append({Kind::SaveFile, caption, filter, PromptIcon::Question});
    return next(caption).toString();
}

void ScriptedPrompter::setClipboardText(const QString &text)
{
    m_entries.append({Kind::Clipboard, {}, text, PromptIcon::Information});
    m_clipboard = text;
}

bool ScriptedPrompter::openUrl(const QString &url)
{
    m_entries.append({Kind::OpenUrl, {}, url, PromptIcon::Information});
    m_openedUrls.append(url);
    return openUrlResult;
}

} // namespace sp
