#include "core/shell/processstate.h"

#include "core/db/sqlhelpers.h"
#include "core/shell/appconfig.h"

#include <QSqlQuery>
#include <QVariant>

namespace sp {

QString ProcessState::captionText() const
{
    return programDisplayName + QStringLiteral(" V") + programVersion.left(3);
}

void ProcessState::loadAppKey(const QSqlDatabase &db, const AppConfig &config)
{
    appKey = config.defaultAppKey;
    appSecret = config.defaultAppSecret;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("select bCheck, appkey, AppSecret from _AppKey")) && q.next()) {
        if (q.value(0).toInt() != 0) {
            appKey = Trim(q.value(1).toString());
            appSecret = Trim(q.value(2).toString());
        }
    }
    applyAddresses(config);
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
