#include "boxes.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>

namespace upd {

Boxes::Boxes() : m_script(qEnvironmentVariable("STOCKPILOT_UPDATE_SCRIPT"))
{
    if (m_script.isEmpty())
        return;
    QFile f(m_script);
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray &line : lines)
            if (!line.trimmed().isEmpty())
                m_answers.append(QString::fromUtf8(line.trimmed()));
    }
}

QString Boxes::escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

void Boxes::append(const QString &kind, const QString &name, const QString &text)
{
    if (!scripted())
        return;
    // Opened for each line, so a killed run leaves every line written so far.
    QFile f(m_script + QStringLiteral(".record"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write((kind + QLatin1Char('\t') + escape(name) + QLatin1Char('\t') + text + QLatin1Char('\n'))
                .toUtf8());
}

void Boxes::message(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    if (scripted()) {
        append(QStringLiteral("message"), caption, escape(text));
        return;
    }
    QMessageBox::Icon i = QMessageBox::Information;
    if (icon == Icon::Warning)
        i = QMessageBox::Warning;
    else if (icon == Icon::Error)
        i = QMessageBox::Critical;
    else if (icon == Icon::Question)
        i = QMessageBox::Question;
    QMessageBox box(i, caption, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool Boxes::ask(QWidget *parent, const QString &caption, const QString &text)
{
    if (scripted()) {
        // An unplanned question is answered No and recorded as such.
        const QString answer =
            m_answers.isEmpty() ? QStringLiteral("unplanned") : m_answers.takeFirst().toLower();
        append(QStringLiteral("question"), caption, escape(text) + QLatin1Char('\t') + answer);
        return answer == QStringLiteral("yes");
    }
    // 是/否 as every question of the program; 否, which starts and changes nothing, is the
    // answer of a hasty Enter.
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void Boxes::recordText(const QString &name, const QString &text)
{
    append(QStringLiteral("text"), name, escape(text));
}

void Boxes::recordStart(const QString &path, bool started)
{
    append(QStringLiteral("start"), path,
           started ? QStringLiteral("started") : QStringLiteral("failed"));
}

} // namespace upd
