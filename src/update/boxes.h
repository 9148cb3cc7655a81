#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace upd {

// Every message box and question of Update, and the record of what the window shows. With
// STOCKPILOT_UPDATE_SCRIPT naming a file, the boxes are not shown: the file's lines ("yes" or
// "no") answer the questions in order, and every box, every text the window shows and every
// program start is appended to the file's name + ".record", one line each:
//     kind TAB name TAB text      (text with \\, \t, \r and \n escaped)
// kind: "text" (name = the widget's objectName, or "_StringGrid:ROW:COLUMN"), "message" and
// "question" (name = caption; a question's line ends with TAB and the answer), "start".
class Boxes final
{
public:
    enum class Icon { Information, Warning, Error, Question };

    Boxes();
    bool scripted() const { return !m_script.isEmpty(); }

    void message(QWidget *parent, const QString &caption, const QString &text, Icon icon);
    bool ask(QWidget *parent, const QString &caption, const QString &text);
    void recordText(const QString &name, const QString &text);
    void recordStart(const QString &path, bool started);

    static QString escape(const QString &text);

private:
    void append(const QString &kind, const QString &name, const QString &text);

    QString m_script;
    QStringList m_answers;
};

} // namespace upd
