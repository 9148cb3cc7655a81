#include "gui/lists/searchcontrols.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sp {

SearchControls AddSearchControls(QBoxLayout *row, QWidget *parent, const SearchControlNames &names,
                                 const QStringList &fields, int defaultField)
{
    SearchControls c;
    c.searchOnly = new QCheckBox(QStringLiteral("仅搜索"), parent);
    c.searchOnly->setObjectName(names.searchOnly);
    c.fields = new QComboBox(parent);
    c.fields->setObjectName(names.fields);
    c.fields->addItems(fields);
    c.fields->setCurrentIndex(defaultField);
    c.fields->setEnabled(false);
    // Only enables the field box; the next search uses it.
    QObject::connect(c.searchOnly, &QCheckBox::toggled, c.fields, &QWidget::setEnabled);
    c.keyword = new QLineEdit(parent);
    c.keyword->setObjectName(names.keyword);
    c.button = new QPushButton(QStringLiteral("搜索"), parent);
    c.button->setObjectName(names.button);
    c.button->setAutoDefault(false);
    const auto hint = [c] {
        c.keyword->setPlaceholderText(c.searchOnly->isChecked()
                                          ? c.fields->currentText() + QStringLiteral(" 匹配")
                                          : QStringLiteral("包含"));
    };
    QObject::connect(c.searchOnly, &QCheckBox::toggled, c.keyword, hint);
    QObject::connect(c.fields, &QComboBox::currentIndexChanged, c.keyword, hint);
    hint();
    row->addWidget(c.searchOnly);
    row->addWidget(c.fields);
    row->addWidget(new QLabel(QStringLiteral("关键字:"), parent));
    row->addWidget(c.keyword);
    row->addWidget(c.button);
    return c;
}

} // namespace sp
