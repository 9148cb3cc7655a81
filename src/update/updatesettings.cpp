#include "updatesettings.h"

#include "updatetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cmath>

namespace upd {

namespace {

QString withTrailingSeparator(QString folder)
{
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString programFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("StockPilot.exe");
#else
    return QStringLiteral("StockPilot");
#endif
}

int scaledMs(int nominalMs)
{
    static const double scale = [] {
        bool ok = false;
        const double v = qEnvironmentVariable("STOCKPILOT_TEST_TIMESCALE").toDouble(&ok);
        return ok && v > 0 ? v : 1.0;
    }();
    if (nominalMs <= 0)
        return 0;
    const double scaled = std::round(nominalMs * scale);
    return scaled < 1.0 ? 1 : int(scaled);
}

bool UpdateSettings::packaged() const
{
    return QFileInfo::exists(programFolder + QStringLiteral("StockPilot.packaged")) ||
           !QFileInfo(QDir(programFolder).absolutePath()).isWritable();
}

QString UpdateSettings::packagedText() const
{
    QFile marker(programFolder + QStringLiteral("StockPilot.packaged"));
    const QString command = marker.open(QIODevice::ReadOnly)
                                ? QString::fromUtf8(marker.readLine(512)).trimmed()
                                : QString();
    return QStringLiteral("这个安装由软件包管理器更新, 在线升级不替换 ") +
           QDir::toNativeSeparators(QDir(programFolder).absolutePath()) +
           QStringLiteral(" 中的文件.\n") +
           (command.isEmpty() ? QStringLiteral("请用安装它的软件包管理器升级.")
                              : QStringLiteral("请运行: ") + command);
}

UpdateSettings UpdateSettings::load(const QString &programFolder)
{
    UpdateSettings s;
    s.programFolder = withTrailingSeparator(programFolder);
    s.dataFolder = s.programFolder;
    // The same default StockPilot is built with.
    s.serverUrl = QStringLiteral(SP_UPDATE_SERVER_URL);
    s.publisherKeyText = QStringLiteral(SP_UPDATE_PUBLISHER_KEY);
    s.applyIni(s.programFolder + QStringLiteral("StockPilot.ini"));
    s.applyIni(qEnvironmentVariable("STOCKPILOT_INI"));
    const QString home = qEnvironmentVariable("STOCKPILOT_HOME");
    if (!home.isEmpty())
        s.dataFolder = withTrailingSeparator(home);
    s.publisherKey = parsePublisherKey(s.publisherKeyText);
    return s;
}

void UpdateSettings::applyIni(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.contains(QStringLiteral("UpdateServerUrl")))
        serverUrl = ini.value(QStringLiteral("UpdateServerUrl")).toString();
    if (ini.contains(QStringLiteral("DataFolder")))
        dataFolder = withTrailingSeparator(ini.value(QStringLiteral("DataFolder")).toString());
    // A key named by the build is never turned off by a settings file, only replaced.
    const QString key = ini.value(QStringLiteral("UpdatePublisherKey")).toString().trimmed();
    if (!key.isEmpty())
        publisherKeyText = key;
}

QString UpdateSettings::targetPath() const
{
    return programFolder + programFileName();
}

QString UpdateSettings::temporaryPath() const
{
    return programFolder + QStringLiteral("StockPilot.tmp~");
}

QString UpdateSettings::backupPath() const
{
    return programFolder + QStringLiteral("StockPilot.bak~");
}

QString UpdateSettings::lockPath() const
{
    return programFolder + QStringLiteral("Update.lock");
}

QString UpdateSettings::stockPilotLockPath() const
{
    return dataFolder + QStringLiteral("StockPilot.lock");
}

QString UpdateSettings::versionAddress() const
{
    return joinAddress(serverUrl, QStringLiteral("/StockPilot/versioninfo.asp"));
}

QString UpdateSettings::fileAddress() const
{
    return joinAddress(serverUrl, QStringLiteral("/StockPilot/") + programFileName());
}

QString UpdateSettings::signatureAddress() const
{
    return fileAddress() + QStringLiteral(".sig");
}

} // namespace upd
