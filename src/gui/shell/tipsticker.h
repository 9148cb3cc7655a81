#pragma once

#include <QTimer>
#include <QWidget>

namespace sp {

// The status bar's scrolling tips line: navy text moving one pixel every scroll delay.
class TipsTicker final : public QWidget
{
    Q_OBJECT
public:
    explicit TipsTicker(QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void step();

    QString m_caption;
    QTimer m_timer;
    int m_offset = 0;
};

} // namespace sp
