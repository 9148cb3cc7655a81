#include "core/shell/appconfig.h"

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
    c.updateServerUrl = QStringLiteral("https://stockpilot.example.com/");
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

void AppConfig::applyIni(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QSettings ini(path, QSettings::IniFormat);
    auto take = [&ini](const char *key, QString &field) {
        const QString k = QString::fromLatin1(key);
        if (ini.contains(k))
            field = ini.value(k).toString();
    };
    take("DataFolder", dataFolder);
    take("GatewayUrl", gatewayUrl);
    take("ContainerUrl", containerUrl);
    take("ContainerUrl2", containerUrl2);
    take("LoginUrl", loginUrl);
    take("OpenPlatformUrl", openPlatformUrl);
    take("ItemPageUrl", itemPageUrl);
    take("MallItemPageUrl", mallItemPageUrl);
    take("MarketDomain", marketDomain);
    take("MallDomain", mallDomain);
    take("ServiceBaseUrl", serviceBaseUrl);
    take("UpdateServerUrl", updateServerUrl);
    take("HelpUrl", helpUrl);
    take("WebSiteUrl", webSiteUrl);
    take("FeedbackAddress", feedbackAddress);
    take("DefaultAppKey", defaultAppKey);
    take("DefaultAppSecret", defaultAppSecret);
    take("StoredPasswordConstant", storedPasswordConstant);
    const QString piecesKey = QStringLiteral("BuiltInKeyPieces");
    if (ini.contains(piecesKey))
        builtInKeyPieces = ini.value(piecesKey).toStringList();
    dataFolder = withTrailingSeparator(dataFolder);
}

AppConfig AppConfig::load(const QString &programFolder)
{
    AppConfig c = defaults(programFolder);
    c.applyIni(c.programFolder + QStringLiteral("StockPilot.ini"));
    c.applyIni(qEnvironmentVariable("STOCKPILOT_INI"));
    const QString home = qEnvironmentVariable("STOCKPILOT_HOME");
    if (!home.isEmpty())
        c.dataFolder = withTrailingSeparator(home);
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
