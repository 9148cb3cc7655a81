#include "core/base/appconfig.h"

#include "core/base/packagedinstall.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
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
};

// The outside addresses, by their INI key: read by applyIni, written by writeAddressIni.
constexpr IniKey kAddressKeys[] = {
    {"GatewayUrl", &AppConfig::gatewayUrl},
    {"ContainerUrl", &AppConfig::containerUrl},
    {"ContainerUrl2", &AppConfig::containerUrl2},
    {"LoginUrl", &AppConfig::loginUrl},
    {"OpenPlatformUrl", &AppConfig::openPlatformUrl},
    {"ItemPageUrl", &AppConfig::itemPageUrl},
    {"MallItemPageUrl", &AppConfig::mallItemPageUrl},
    {"MarketDomain", &AppConfig::marketDomain},
    {"MallDomain", &AppConfig::mallDomain},
    {"ServiceBaseUrl", &AppConfig::serviceBaseUrl},
    {"UpdateServerUrl", &AppConfig::updateServerUrl},
    {"HelpUrl", &AppConfig::helpUrl},
    {"WebSiteUrl", &AppConfig::webSiteUrl},
    {"FeedbackAddress", &AppConfig::feedbackAddress},
};

// Built-in values that are not addresses.
constexpr IniKey kBuiltInKeys[] = {
    {"DataFolder", &AppConfig::dataFolder},
    {"DefaultAppKey", &AppConfig::defaultAppKey},
    {"DefaultAppSecret", &AppConfig::defaultAppSecret},
    {"StoredPasswordConstant", &AppConfig::storedPasswordConstant},
    {"HistoryKeepDays", &AppConfig::historyKeepDays},
};

} // namespace

void AppConfig::applyIni(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QSettings ini(path, QSettings::IniFormat);
    auto take = [this, &ini](const IniKey &key) {
        const QString k = QString::fromLatin1(key.name);
        if (ini.contains(k))
            this->*key.field = ini.value(k).toString();
    };
    for (const IniKey &key : kAddressKeys)
        take(key);
    for (const IniKey &key : kBuiltInKeys)
        take(key);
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
