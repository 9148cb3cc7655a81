#include "gui/shell/guiprompter.h"

#include "core/base/appconfig.h"
#include "core/db/dberror.h"
#include "gui/lists/plaintext.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace sp {

namespace {

QMessageBox::Icon toQt(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The first pattern of a "*.csv" style filter, for the default extension.
QString defaultSuffix(const QString &filter)
{
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    if (star < 0)
        return {};
    qsizetype end = star + 2;
    while (end < filter.size() && filter.at(end).isLetterOrNumber())
        ++end;
    return filter.mid(star + 2, end - star - 2);
}

} // namespace

QWidget *GuiPrompter::parentWindow()
{
    return QApplication::activeWindow();
}

void GuiPrompter::message(const QString &caption, const QString &text, PromptIcon icon)
{
    // Whatever statement met it, a damaged database is said as such, with the way out.
    QMessageBox box(toQt(icon), caption, SayDamage(text, appConfig().databasePath()),
                    QMessageBox::Ok, parentWindow());
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool GuiPrompter::ask(const QString &caption, const QString &text, PromptIcon icon)
{
    QMessageBox box(toQt(icon), caption, text, QMessageBox::Yes | QMessageBox::No, parentWindow());
    // Questions name rows by their titles: text from a shop, never markup.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> GuiPrompter::inputText(const QString &caption, const QString &label,
                                              const QString &initial)
{
    QInputDialog dialog(parentWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    for (QLabel *shown : dialog.findChildren<QLabel *>())
        PlainLabel(shown);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString GuiPrompter::openFileName(const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), caption, QString(), filter);
}

QString GuiPrompter::saveFileName(const QString &caption, const QString &filter,
                                  const QString &suggestedName)
{
    QFileDialog dialog(parentWindow(), caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix(filter));
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void GuiPrompter::setClipboardText(const QString &text)
{
    QApplication::clipboard()->setText(text);
}

bool GuiPrompter::openUrl(const QString &url)
{
    const QUrl u = QFileInfo::exists(url) ? QUrl::fromLocalFile(url) : QUrl(url);
    return QDesktopServices::openUrl(u);
}

} // namespace sp
