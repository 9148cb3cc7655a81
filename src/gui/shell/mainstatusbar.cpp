#include "gui/shell/mainstatusbar.h"

#include "core/base/prompter.h"
#include "core/shell/tipsfile.h"
#include "gui/lists/plaintext.h"
#include "gui/shell/tipsticker.h"

#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

namespace sp {

MainStatusBar::MainStatusBar(QStatusBar *bar)
    : QObject(bar), m_version(new QLabel(bar)), m_tips(new QLabel(bar)),
      m_ticker(new TipsTicker(bar)), m_detail(new QToolButton(bar))
{
    bar->setObjectName(QStringLiteral("_StatusBar"));
    // The tips come from a page on the web: plain text, in the labels and the tooltip alike.
    PlainLabel(m_version);
    PlainLabel(m_tips);
    m_version->setObjectName(QStringLiteral("_VersionStatus"));
    m_tips->setObjectName(QStringLiteral("_StatusTips"));
    m_detail->setObjectName(QStringLiteral("_Status_QXNTips_Detail"));
    m_detail->setToolTip(QStringLiteral("点击显示更新日记详情"));
    m_detail->setText(QStringLiteral("..."));
    m_version->setMinimumWidth(110);
    bar->addWidget(m_version);
    bar->addWidget(m_tips);
    bar->addWidget(m_ticker, 1);
    bar->addWidget(m_detail);
    connect(m_detail, &QToolButton::clicked, this, &MainStatusBar::showTipsDetail);
}

void MainStatusBar::setVersion(const QString &version)
{
    m_version->setText(QStringLiteral("版本:") + version);
}

void MainStatusBar::setTipsText(const QString &text)
{
    m_tips->setText(text);
}

void MainStatusBar::loadTips(const QString &path)
{
    const TipsFile::Content c = TipsFile::read(path);
    m_ticker->setCaption(c.caption);
    m_hint = c.hint;
    m_ticker->setToolTip(PlainToolTip(c.hint));
}

void MainStatusBar::showTipsDetail()
{
    if (!m_hint.isEmpty())
        prompter().message(QStringLiteral("更新日志"), m_hint, PromptIcon::Information);
}

} // namespace sp
