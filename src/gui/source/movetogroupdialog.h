#pragma once

#include "core/source/addresslist.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QPushButton;

namespace sp {

class Prompter;

// TfrmMoveToGroup: moves the given rows of one address list to another group of that list.
class MoveToGroupDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit MoveToGroupDialog(Prompter &prompter, QWidget *parent = nullptr);

    // Lists the groups of the kind (the first one chosen) for the rows to move.
    void prepare(ListKind kind, const QList<qint64> &ids);
    QComboBox *groupBox() const { return m_groups; }

    // "确定": asks, moves, says so and closes with OK.
    void okClick();

private:
    Prompter &m_prompter;
    QComboBox *m_groups;
    ListKind m_kind = ListKind::Source;
    QList<qint64> m_ids;
};

} // namespace sp
