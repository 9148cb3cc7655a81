#include "core/base/appconfig.h"

#include "core/base/packagedinstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QUrl>

namespace sp {

namespace {

QString withTrailingSeparator(QString folder)
{
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

AppConfig &current()
{
    static AppConfig config = AppConfig::defaults(QDir::currentPath());
    return config;
}

} // namespace

AppConfig AppConfig::defaults(const QString &programFolder)
{
    AppConfig c;
    c.programFolder = withTrailingSeparator(programFolder);
    c.dataFolder = c.programFolder;
    c.gatewayUrl = QStringLiteral("http://gw.api.taobao.com/router/rest");
    c.containerUrl = QStringLiteral("http://container.api.taobao.com/container");
    c.containerUrl2 = QStringLiteral("http://container.open.taobao.com/container");
    c.loginUrl = QStringLiteral("https://login.taobao.com/member/login.jhtml");
    c.openPlatformUrl = QStringLiteral("http://open.taobao.com");
    c.itemPageUrl = QStringLiteral("http://item.taobao.com/item.htm?id=");
    c.mallItemPageUrl = QStringLiteral("http://detail.tmall.com/item.htm?id=");
    c.marketDomain = QStringLiteral("taobao.com");
    c.mallDomain = QStringLiteral("tmall.com");
    c.serviceBaseUrl = QStringLiteral("https://stockpilot.example.com/");
    // The build's one default, which Update is built with too.
    c.updateServerUrl = QStringLiteral(SP_UPDATE_SERVER_URL);
    c.helpUrl = QStringLiteral("https://stockpilot.example.com/helpQXN");
    c.webSiteUrl = QStringLiteral("https://stockpilot.example.com/");
    c.feedbackAddress = QStringLiteral("mailto:support@stockpilot.example.com");
    c.defaultAppKey = QStringLiteral("21000001");
    c.defaultAppSecret = QStringLiteral("5f3c9a1e7b2d4c6e8a0f1b3d5c7e9a2b");
    // BuiltInKey and the stored database password constant, in the custom base64 alphabet.
    // They must never change while stored passwords have to be read.
    c.builtInKeyPieces = {QStringLiteral("VutqSfd4YB"), QStringLiteral("DqG0F"),
                          QStringLiteral("1l9vEA"), QStringLiteral("IEQFWXyP9U")};
    c.storedPasswordConstant = QStringLiteral("I//7eMtIXIjpvQVbK+rp72R+7cegGMa5");
    return c;
}

namespace {

struct IniKey
{
    const char *name;
    QString AppConfig::*field;
    bool web = false; // an http(s) address
};

// The outside addresses, by their INI key: read by applyIni, written by writeAddressIni.
constexpr IniKey kAddressKeys[] = {
    {"GatewayUrl", &AppConfig::gatewayUrl, true},
    {"ContainerUrl", &AppConfig::containerUrl, true},
    {"ContainerUrl2", &AppConfig::containerUrl2, true},
    {"LoginUrl", &AppConfig::loginUrl, true},
    {"OpenPlatformUrl", &AppConfig::openPlatformUrl, true},
    {"ItemPageUrl", &AppConfig::itemPageUrl, true},
    {"MallItemPageUrl", &AppConfig::mallItemPageUrl, true},
    {"MarketDomain", &AppConfig::marketDomain},
    {"MallDomain", &AppConfig::mallDomain},
    {"ServiceBaseUrl", &AppConfig::serviceBaseUrl, true},
    {"UpdateServerUrl", &AppConfig::updateServerUrl, true},
    {"HelpUrl", &AppConfig::helpUrl, true},
    {"WebSiteUrl", &AppConfig::webSiteUrl, true},
    {"FeedbackAddress", &AppConfig::feedbackAddress},
};

// Built-in values that are not addresses.
constexpr IniKey kBuiltInKeys[] = {
    {"DataFolder", &AppConfig::dataFolder},
    {"DefaultAppKey", &AppConfig::defaultAppKey},
    {"DefaultAppSecret", &AppConfig::defaultAppSecret},
    {"StoredPasswordConstant", &AppConfig::storedPasswordConstant},
    {"HistoryKeepDays", &AppConfig::historyKeepDays},
    {"ShopAddressHint", &AppConfig::shopAddressHint},
};

bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Why the file cannot be read as the UTF-8 INI it must be; empty when it can.
QString unreadableReason(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    const QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff") || bytes.contains('\0'))
        return QStringLiteral("不是 UTF-8 文本, 像是 UTF-16");
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    if (utf8.hasError())
        return QStringLiteral("不是 UTF-8 文本");
    return {};
}

} // namespace

void AppConfig::disableAddresses()
{
    for (const IniKey &key : kAddressKeys) {
        if (key.web)
            this->*key.field = QString();
    }
}

void AppConfig::applyIni(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const QString file = QDir::toNativeSeparators(path);
    QString reason = unreadableReason(path);
    QSettings ini(path, QSettings::IniFormat);
    if (reason.isEmpty() && ini.status() != QSettings::NoError)
        reason = QStringLiteral("格式不对");
    if (!reason.isEmpty()) {
        // Whatever addresses it meant to set (a sandbox's, say), the platform's own are not
        // taken in their place without a word: no address is used at all.
        disableAddresses();
        warnings << QStringLiteral("设置文件 %1 无法读取 (%2): 其中的设置都没有使用, "
                                   "本次不连接任何网络地址. 请把它存为 UTF-8 文本后重新启动.")
                        .arg(file, reason);
        return;
    }
    auto take = [this, &ini, &file](const IniKey &key) {
        const QString k = QString::fromLatin1(key.name);
        if (!ini.contains(k))
            return;
        const QVariant v = ini.value(k);
        // An unquoted comma makes a list of the value: it was meant as one text.
        const QString value = v.typeId() == QMetaType::QStringList
                                  ? v.toStringList().join(QLatin1Char(','))
                                  : v.toString();
        if (key.web && !isWebAddress(value)) {
            this->*key.field = QString();
            warnings << QStringLiteral("设置文件 %1: %2 的值 \"%3\" 不是 http(s) 地址, "
                                       "这个地址已停用 (没有改用默认地址).")
                            .arg(file, k, value);
            return;
        }
        this->*key.field = value;
    };
    for (const IniKey &key : kAddressKeys)
        take(key);
    for (const IniKey &key : kBuiltInKeys)
        take(key);
    const QString days = historyKeepDays.trimmed();
    bool isCount = false;
    if (!days.isEmpty() && (days.toInt(&isCount) < 0 || !isCount)) {
        warnings << QStringLiteral("设置文件 %1: HistoryKeepDays 的值 \"%2\" 不是天数, "
                                   "已改用数据库中的设置.")
                        .arg(file, historyKeepDays);
        historyKeepDays.clear();
    }
    const QString piecesKey = QStringLiteral("BuiltInKeyPieces");
    if (ini.contains(piecesKey))
        builtInKeyPieces = ini.value(piecesKey).toStringList();
    dataFolder = withTrailingSeparator(dataFolder);
    ini.beginGroup(QStringLiteral("Guards"));
    for (const QString &key : ini.childKeys())
        guardKeys.insert(key, ini.value(key).toString());
    ini.endGroup();
}

bool AppConfig::writeAddressIni(const QString &path) const
{
    QSettings ini(path, QSettings::IniFormat);
    for (const IniKey &key : kAddressKeys)
        ini.setValue(QString::fromLatin1(key.name), this->*key.field);
    ini.sync();
    return ini.status() == QSettings::NoError;
}

AppConfig AppConfig::load(const QString &programFolder)
{
    AppConfig c = defaults(programFolder);
    c.applyIni(c.programFolder + QStringLiteral("StockPilot.ini"));
    c.applyIni(qEnvironmentVariable("STOCKPILOT_INI"));
    const QString home = qEnvironmentVariable("STOCKPILOT_HOME");
    if (!home.isEmpty())
        c.dataFolder = withTrailingSeparator(home);
    else if (c.dataFolder == c.programFolder && PackagedInstall::isPackaged(c.programFolder))
        c.dataFolder = PackagedInstall::userDataFolder();
    return c;
}

QString AppConfig::gatewayReferer() const
{
    const QUrl url(gatewayUrl);
    return url
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString();
}

QString AppConfig::tipsUrl() const
{
    return serviceBaseUrl + QStringLiteral("QXNTIPS.asp");
}

QString AppConfig::databasePath() const
{
    return dataFolder + QStringLiteral("TBData/TBData.db");
}

const AppConfig &appConfig()
{
    return current();
}

void setAppConfig(const AppConfig &config)
{
    current() = config;
}

} // namespace sp
