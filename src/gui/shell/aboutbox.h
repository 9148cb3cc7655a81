#pragma once

#include <QDialog>

namespace sp {

// The about box: a borderless picture with the version and the contact lines. A click
// anywhere on it, or Ctrl+W, closes it.
class AboutBox final : public QDialog
{
    Q_OBJECT
public:
    AboutBox(const QString &programVersion, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace sp
