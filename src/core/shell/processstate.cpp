#include "core/shell/processstate.h"

#include "core/accounts/appkeystore.h"
#include "core/base/appconfig.h"

namespace sp {

QString ProcessState::captionText() const
{
    return programDisplayName + QStringLiteral(" V") + programVersion.left(3);
}

QString ProcessState::loadAppKey(const QSqlDatabase &db, const AppConfig &config)
{
    const AppKeyRow row = LoadAppKeyRow(db);
    const AppCredentials c = EffectiveAppKey(row, config.defaultAppKey, config.defaultAppSecret);
    appKey = c.appKey;
    appSecret = c.appSecret;
    applyAddresses(config);
    return row.useOwn ? row.secretError : QString();
}

void ProcessState::applyAddresses(const AppConfig &config)
{
    gatewayUrl = config.gatewayUrl;
    gatewayReferer = config.gatewayReferer();
    containerUrl = config.containerUrl + QStringLiteral("?appkey=") + appKey;
}

ProcessState &processState()
{
    static ProcessState state;
    return state;
}

} // namespace sp
