// The settings file: whatever StockPilot.ini or the file of STOCKPILOT_INI holds (another
// encoding, a broken line, an address that is none) is read without a crash, and every
// address in force afterwards is an http(s) one or none at all.
#include "fuzzsupport.h"

#include "core/base/appconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = QDir::temp().filePath(
        QStringLiteral("fuzz_settings_%1.ini").arg(QCoreApplication::applicationPid()));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(fuzz::bytes(data, size));
    }
    AppConfig c = AppConfig::defaults(QDir::tempPath());
    c.applyIni(path);
    for (const QString &address : {c.gatewayUrl, c.containerUrl, c.loginUrl, c.updateServerUrl}) {
        const QUrl url(address);
        fuzz::check(address.isEmpty() || url.scheme() == QLatin1String("http") ||
                        url.scheme() == QLatin1String("https"),
                    "an address in force is not http(s)");
    }
    return 0;
}
