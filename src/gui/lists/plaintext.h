#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

namespace sp {

// Text from shops, files and pages is shown as it is, never read as markup: a tooltip holds it
// escaped (a tooltip decides between text and markup on its own), a label is told it holds
// plain text.
inline QString PlainToolTip(const QString &text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

inline QLabel *PlainLabel(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace sp
