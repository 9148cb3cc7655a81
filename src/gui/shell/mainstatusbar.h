#pragma once

#include <QObject>

class QLabel;
class QStatusBar;
class QToolButton;

namespace sp {

class TipsTicker;

// The status bar: version, association hint, the scrolling tips line and its detail button.
class MainStatusBar final : public QObject
{
    Q_OBJECT
public:
    explicit MainStatusBar(QStatusBar *bar);

    void setVersion(const QString &version);
    void setTipsText(const QString &text);
    // Reads the tips file: first line to the ticker, the rest to its hint. A missing or
    // unreadable file leaves both empty.
    void loadTips(const QString &path);
    QString tipsHint() const { return m_hint; }

    // "点击显示更新日记详情": the hint in an information box, when there is one.
    void showTipsDetail();

    TipsTicker *ticker() const { return m_ticker; }

private:
    QLabel *m_version;
    QLabel *m_tips;
    TipsTicker *m_ticker;
    QToolButton *m_detail;
    QString m_hint;
};

} // namespace sp
