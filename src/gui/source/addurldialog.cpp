#include "gui/source/addurldialog.h"

#include "core/base/prompter.h"
#include "core/base/sessionmask.h"
#include "core/base/texthelpers.h"
#include "core/db/settings.h"
#include "core/source/addresslines.h"
#include "core/source/pageharvestjob.h"
#include "gui/jobs/progresspanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>

namespace sp {

namespace {

struct KindSettings
{
    TextSetting address;
    TextSetting keyword;
    IntSetting type;
};

KindSettings settingsOf(ListKind kind)
{
    if (kind == ListKind::Source)
        return {Setting::AddSourceShopAddress, Setting::AddSourceKeyword,
                Setting::AddSourceShopType};
    return {Setting::AddTargetShopAddress, Setting::AddTargetKeyword, Setting::AddTargetShopType};
}

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

AddUrlDialog::AddUrlDialog(const QSqlDatabase &db, const HarvestAddresses &addresses,
                           Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_db(db), m_addresses(addresses), m_prompter(prompter),
      m_job(new PageHarvestJob(addresses, this)), m_searchPanel(new QWidget(this)),
      m_type(new QComboBox(m_searchPanel)), m_shopUrl(new QLineEdit(m_searchPanel)),
      m_keyword(new QLineEdit(m_searchPanel)),
      m_searchButton(button(QStringLiteral("_BtnSearch"), QStringLiteral("搜索"), m_searchPanel)),
      m_url(new QPlainTextEdit(this)), m_debug(new QPlainTextEdit(this)),
      m_addButton(button(QStringLiteral("_BtnAdd"), QStringLiteral("添加至下载源"), this)),
      m_cancelButton(button(QStringLiteral("_BtnCancel"), QStringLiteral("取消"), this)),
      m_status(new QLabel(this)),
      m_panel(new ProgressPanel(QStringLiteral("_ProcessPanel"), QStringLiteral("_ProcessCaption"),
                                QStringLiteral("_ProcessRetry"), QStringLiteral("_Cancel2"), this))
{
    setObjectName(QStringLiteral("TfrmFormAddURL"));
    resize(720, 480);

    m_searchPanel->setObjectName(QStringLiteral("_PanelSearch"));
    m_type->setObjectName(QStringLiteral("_Type"));
    m_type->addItems({QStringLiteral("普通C店"), QStringLiteral("旧版C店"),
                      QStringLiteral("天猫商城"), QStringLiteral("普通C店(新版旺铺)"),
                      QStringLiteral("天猫商城(旺铺)")});
    m_shopUrl->setObjectName(QStringLiteral("_TaobaoURL"));
    m_keyword->setObjectName(QStringLiteral("_Keyword"));
    auto *bar = new QHBoxLayout(m_searchPanel);
    bar->addWidget(new QLabel(QStringLiteral("店铺类型:"), m_searchPanel));
    bar->addWidget(m_type);
    bar->addWidget(new QLabel(QStringLiteral(" 淘宝店铺地址:"), m_searchPanel));
    bar->addWidget(m_shopUrl, 2);
    bar->addWidget(new QLabel(QStringLiteral("关键字: "), m_searchPanel));
    bar->addWidget(m_keyword, 1);
    bar->addWidget(m_searchButton);

    m_url->setObjectName(QStringLiteral("_URL"));
    m_url->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_debug->setObjectName(QStringLiteral("_Debug"));
    m_debug->setReadOnly(true);
    m_debug->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_debug->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_cancelButton);

    auto *statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    m_status->setObjectName(QStringLiteral("_StatusBar"));
    statusBar->addWidget(m_status, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_searchPanel);
    layout->addWidget(
        new QLabel(QStringLiteral("请输入要下载的宝贝地址(一行一个宝贝地址):"), this));
    layout->addWidget(m_url, 3);
    layout->addWidget(m_debug, 2);
    layout->addLayout(buttons);
    layout->addWidget(statusBar);

    m_panel->setCaptionText(QStringLiteral("正在搜索中"));

    connect(m_searchButton, &QPushButton::clicked, this, &AddUrlDialog::search);
    connect(m_addButton, &QPushButton::clicked, this, &AddUrlDialog::addToList);
    connect(m_cancelButton, &QPushButton::clicked, this, &AddUrlDialog::reject);
    connect(m_panel->cancelButton(), &QPushButton::clicked, this, &AddUrlDialog::cancelSearch);
    connect(m_url, &QPlainTextEdit::textChanged, this,
            [this] { m_status->setText(countText(m_url->toPlainText())); });
    auto *debugKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), this);
    connect(debugKey, &QShortcut::activated, this, &AddUrlDialog::toggleDebug);

    connect(m_job, &PageHarvestJob::requestSent, this,
            [this](const QString &url, const QByteArray &body) {
                appendDebug(url + QLatin1Char('\n') + QString::fromLatin1(body));
            });
    connect(m_job, &PageHarvestJob::pageArrived, this, [this](const QByteArray &page) {
        if (m_debug->isVisible())
            appendDebug(DecodeHarvestPage(page));
    });
    connect(m_job, &PageHarvestJob::pageRead, this, &AddUrlDialog::onPageRead);
    connect(m_job, &PageHarvestJob::ended, this, &AddUrlDialog::onEnded);

    m_status->setText(countText(QString()));
}

AddUrlDialog::~AddUrlDialog() = default;

QString AddUrlDialog::countText(const QString &text)
{
    // Lines as the box holds them: a last line break opens no further line.
    qsizetype n = text.isEmpty() ? 0 : text.count(QLatin1Char('\n')) + 1;
    if (text.endsWith(QLatin1Char('\n')))
        --n;
    return QStringLiteral("共 ") + QString::number(n) + QStringLiteral(" 项");
}

bool AddUrlDialog::run(ListKind kind, qint64 groupKey, const QString &caption)
{
    prepare(kind, groupKey, caption);
    return exec() == QDialog::Accepted;
}

void AddUrlDialog::prepare(ListKind kind, qint64 groupKey, const QString &caption)
{
    m_job->cancel();
    hidePanel();
    m_kind = kind;
    m_groupKey = groupKey;
    setWindowTitle(caption);
    const KindSettings keys = settingsOf(kind);
    const Settings settings(m_db);
    settings.ensure(keys.address);
    settings.ensure(keys.keyword);
    settings.ensure(keys.type);
    m_shopUrl->setText(Trim(settings.text(keys.address)));
    m_keyword->setText(Trim(settings.text(keys.keyword)));
    const int type = settings.intValue(keys.type, 0);
    m_type->setCurrentIndex(type >= 0 && type < ShopTypeCount ? type : 0);
    m_url->clear();
    m_status->setText(countText(QString()));
}

void AddUrlDialog::search()
{
    if (m_panel->isVisible())
        return;
    const ShopType type = ShopType(m_type->currentIndex());
    const QString address = Trim(m_shopUrl->text());
    const QString warning = CheckShopAddress(type, address, m_addresses);
    if (!warning.isEmpty()) {
        m_prompter.warn(warning);
        m_shopUrl->setFocus();
        m_shopUrl->selectAll();
        return;
    }
    const QString keyword = Trim(m_keyword->text());
    const KindSettings keys = settingsOf(m_kind);
    const Settings settings(m_db);
    settings.setText(keys.address, address);
    settings.setText(keys.keyword, keyword);
    settings.setInt(keys.type, int(type));
    m_url->clear();
    showPanel(QStringLiteral("正在搜索中..."));
    m_job->start(type, address, keyword);
}

void AddUrlDialog::addToList()
{
    if (m_panel->isVisible())
        return;
    const QString text = m_url->toPlainText();
    const QString warning = CheckAddressLines(text, m_addresses);
    if (!warning.isEmpty()) {
        m_prompter.warn(warning);
        m_url->setFocus();
        return;
    }
    if (!m_prompter.askYesNo(QStringLiteral("是否确认添加至下载源?")))
        return;
    store(text.split(QLatin1Char('\n')));
}

void AddUrlDialog::cancelSearch()
{
    m_job->cancel();
    hidePanel();
}

void AddUrlDialog::toggleDebug()
{
    m_debug->setVisible(!m_debug->isVisible());
}

void AddUrlDialog::reject()
{
    cancelSearch();
    QDialog::reject();
}

void AddUrlDialog::hideEvent(QHideEvent *event)
{
    // However the dialog goes away, its run ends with it.
    cancelSearch();
    QDialog::hideEvent(event);
}

void AddUrlDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_panel->placeOver(QRect(0, 0, width(), height() - 2 * m_panel->height() - 20));
}

void AddUrlDialog::showPanel(const QString &caption)
{
    m_panel->setCaptionText(caption);
    m_panel->placeOver(QRect(0, 0, width(), height() - 2 * m_panel->height() - 20));
    m_panel->show();
    m_searchPanel->setEnabled(false);
    m_addButton->setEnabled(false);
    m_url->setReadOnly(true);
}

void AddUrlDialog::hidePanel()
{
    m_panel->hide();
    m_searchPanel->setEnabled(true);
    m_addButton->setEnabled(true);
    m_url->setReadOnly(false);
}

void AddUrlDialog::onPageRead(const QStringList &lines, const QString &caption)
{
    if (!lines.isEmpty())
        m_url->appendPlainText(lines.join(QLatin1Char('\n')));
    if (!caption.isEmpty())
        m_panel->setCaptionText(caption);
}

void AddUrlDialog::onEnded(const HarvestStep &step)
{
    hidePanel();
    switch (step.kind) {
    case HarvestStep::Ask:
        if (m_prompter.askYesNo(step.message))
            store(m_url->toPlainText().split(QLatin1Char('\n')));
        break;
    case HarvestStep::Zero:
        m_prompter.info(step.message);
        break;
    case HarvestStep::NoPages:
        m_prompter.warn(step.message);
        break;
    case HarvestStep::Network:
    case HarvestStep::NextPage:
        m_prompter.error(step.message);
        break;
    }
}

void AddUrlDialog::appendDebug(const QString &text)
{
    if (m_debug->isVisible())
        m_debug->appendPlainText(MaskSessionKeys(text));
}

bool AddUrlDialog::store(const QStringList &lines)
{
    const ListResult r = StoreAddressLines(m_db, m_kind, m_groupKey, lines, m_addresses);
    if (!r.ok) {
        if (r.message == ChooseGroupMessage())
            m_prompter.warn(r.message);
        else
            m_prompter.error(r.message);
        return false;
    }
    accept();
    return true;
}

} // namespace sp
