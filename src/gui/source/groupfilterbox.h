#pragma once

#include <QComboBox>
#include <QStringList>

class QStandardItemModel;

namespace sp {

// The group filter of the address list: a drop-down of the groups with a tick each. Its text
// is the comma-joined names of the ticked groups in the order they were ticked, at most 255
// characters; a tick that would pass that is refused.
class GroupFilterBox final : public QComboBox
{
    Q_OBJECT
public:
    explicit GroupFilterBox(QWidget *parent = nullptr);

    // Replaces the groups; none ticked. No signal.
    void setGroups(const QStringList &names);
    void appendGroup(const QString &name);
    QStringList groupNames() const;

    QStringList ticked() const { return m_ticked; }
    QString boxText() const { return m_ticked.join(QLatin1Char(',')); }
    // Puts the ticks as given (names of groups in the box) without a signal.
    void restoreTicked(const QStringList &names);

    // The user's tick or untick. Returns false when the tick is refused for the text's length
    // (tickRefused is emitted) or the name is not in the box.
    bool setTicked(const QString &name, bool on);
    // "全选" ticks the groups in box order as far as the length allows; "取消全选" clears.
    void tickAll();
    void untickAll();

signals:
    // The ticked names after a change by the user.
    void tickedChanged(const QStringList &ticked);
    void tickRefused(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showTicks();

    QStandardItemModel *m_model;
    QStringList m_ticked;
};

} // namespace sp
