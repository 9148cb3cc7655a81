#include "gui/sync/syncconfigdialog.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/sync/syncsettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace sp {

namespace {

constexpr int kMaximumMinutes = 100;

// "每隔 … 分钟,同步一次" is one label whose blanks leave room for the spin edit, which sits
// on them. Where the font's blanks are too narrow for the edit they are widened.
void placeOverBlanks(QLabel *label, QSpinBox *spin)
{
    const QString text = label->text();
    const qsizetype first = text.indexOf(QLatin1Char(' '));
    const qsizetype last = text.lastIndexOf(QLatin1Char(' '));
    const int blanks = int(last - first + 1);
    const QString lead = text.left(first);
    const int needed = spin->sizeHint().width() + 8;
    QFont font = label->font();
    const int gap = QFontMetrics(font).horizontalAdvance(QString(blanks, QLatin1Char(' ')));
    if (gap < needed) {
        font.setWordSpacing(std::ceil(qreal(needed - gap) / blanks));
        label->setFont(font);
    }
    const QFontMetrics metrics(font);
    const int start = metrics.horizontalAdvance(lead);
    const int width = metrics.horizontalAdvance(text.left(last + 1)) - start;
    const int height = spin->sizeHint().height();
    label->setMinimumSize(metrics.horizontalAdvance(text) + 2, height + 2);
    spin->setGeometry(start + 4, 1, width - 8, height);
}

} // namespace

SyncConfigDialog::SyncConfigDialog(Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_prompter(prompter), m_minute(nullptr),
      m_download(new QCheckBox(QStringLiteral("从其他店铺:下载源宝贝库存数据"), this)),
      m_upload(new QCheckBox(QStringLiteral("上传最新库存数量到目标店铺"), this))
{
    setObjectName(QStringLiteral("TfrmSyncConfig"));
    setWindowTitle(QStringLiteral("设置同步计划"));

    auto *timeGroup = new QGroupBox(QStringLiteral("设置同步时间及频率"), this);
    auto *every = new QLabel(QStringLiteral("每隔                分钟,同步一次"), timeGroup);
    every->setObjectName(QStringLiteral("Label1"));
    m_minute = new QSpinBox(every);
    m_minute->setObjectName(QStringLiteral("_Minute"));
    m_minute->setRange(SyncSettings::kMinimumInterval, kMaximumMinutes);
    m_minute->setValue(SyncSettings::kDefaultInterval);
    // A typed number outside the range becomes the nearest allowed one, not the old value.
    m_minute->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    placeOverBlanks(every, m_minute);
    auto *timeLayout = new QVBoxLayout(timeGroup);
    timeLayout->addWidget(every);

    auto *stepGroup = new QGroupBox(QStringLiteral("选择同步项"), this);
    m_download->setObjectName(QStringLiteral("_chkDownloadSource"));
    m_upload->setObjectName(QStringLiteral("_chkUploadObject"));
    m_download->setChecked(true);
    m_upload->setChecked(true);
    auto *stepLayout = new QVBoxLayout(stepGroup);
    stepLayout->addWidget(m_download);
    stepLayout->addWidget(m_upload);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("_OK"));
    cancel->setObjectName(QStringLiteral("_Cancle"));
    connect(ok, &QPushButton::clicked, this, &SyncConfigDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(timeGroup);
    layout->addWidget(stepGroup);
    layout->addWidget(buttons);
    setFixedSize(sizeHint());
}

void SyncConfigDialog::showEvent(QShowEvent *event)
{
    load();
    QDialog::showEvent(event);
}

void SyncConfigDialog::load()
{
    const SyncSettings s = LoadSyncSettings(Database::connection());
    m_minute->setValue(s.interval);
    m_download->setChecked(s.downloadSource);
    m_upload->setChecked(s.uploadStock);
}

void SyncConfigDialog::confirm()
{
    // A number still being typed counts as typed.
    m_minute->interpretText();
    const SyncSettings s{m_minute->value(), m_download->isChecked(), m_upload->isChecked()};
    if (!SaveSyncSettings(Database::connection(), s)) {
        m_prompter.error(QStringLiteral("保存同步计划设置失败,请稍候重试."));
        return;
    }
    m_prompter.info(savedText());
    accept();
}

} // namespace sp
