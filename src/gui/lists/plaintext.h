#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

namespace sp {

// Text from shops, files and pages is shown as it is, never read as markup. A tooltip decides
// between text and markup on its own (Qt::mightBeRichText): text it would take for markup is
// handed over escaped, any other text as it is. A label is told it holds plain text.
inline QString PlainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

inline QLabel *PlainLabel(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace sp
