#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace sp {

// The search controls of a list's filter bar: "仅搜索", the field box it enables, "关键字:",
// the keyword box and "搜索".
struct SearchControls
{
    QCheckBox *searchOnly = nullptr;
    QComboBox *fields = nullptr;
    QLineEdit *keyword = nullptr;
    QPushButton *button = nullptr;
};

struct SearchControlNames
{
    QString searchOnly;
    QString fields;
    QString keyword;
    QString button;
};

// Adds them to `row` in that order, children of `parent`. The field box starts at
// `defaultField`, disabled until "仅搜索" is ticked; the keyword box's placeholder says what
// the search compares the keyword with. The caller connects Enter and the button.
SearchControls AddSearchControls(QBoxLayout *row, QWidget *parent, const SearchControlNames &names,
                                 const QStringList &fields, int defaultField);

} // namespace sp
