#pragma once

#include "core/codec/builtinkey.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace sp {

// The settings of the build: outside addresses and built-in values. Each has a compiled
// default; StockPilot.ini beside the program overrides them, then the file named by
// STOCKPILOT_INI, and STOCKPILOT_HOME names the data folder. Tests and the sandbox point the
// program at topsim this way; nothing else in the program spells an address.
struct AppConfig
{
    QString programFolder; // folder of the program file, with a trailing separator
    QString dataFolder;    // holds TBData/; the program folder unless overridden

    QString gatewayUrl;      // REST gateway, path /router/rest
    QString containerUrl;    // authorisation container, path /container, without "?appkey="
    QString containerUrl2;   // the open platform's second container host, path /container
    QString loginUrl;        // the marketplace's login page
    QString openPlatformUrl; // the open platform's web site, named in login messages
    QString itemPageUrl;     // item page prefix, the item id follows
    QString mallItemPageUrl; // mall item page prefix
    QString marketDomain;    // domain of the marketplace's shops
    QString mallDomain;      // domain of the mall's shops
    QString serviceBaseUrl;  // our own web service: tips page and help live below it
    QString updateServerUrl; // update server, versioninfo.asp and the program file below it
    QString helpUrl;
    QString webSiteUrl;
    QString feedbackAddress; // mailto: address

    QString defaultAppKey;
    QString defaultAppSecret;
    QStringList builtInKeyPieces;   // four pieces in the custom base64 alphabet
    QString storedPasswordConstant; // the database password, enciphered and encoded
    QString historyKeepDays;        // days of run history kept; empty: the stored setting
    // A line beside the shop address box naming the shops to try (the sandbox's demo shops);
    // empty: none.
    QString shopAddressHint;

    // The keys of the INI's [Guards] group as written, read by the checks before an upload
    // (core/sync/uploadguards.h); a key here wins over the database's limit.
    QMap<QString, QString> guardKeys;

    // What could not be read from the INI files, one line each naming the file, the key and
    // what is used instead; the window and stockpilot-cli show them at start.
    QStringList warnings;

    // Scheme and host of the gateway, sent as Referer.
    QString gatewayReferer() const;
    QString tipsUrl() const;
    QString databasePath() const; // dataFolder/TBData/TBData.db
    // The pieces the built-in keys are made of, for the codecs.
    KeyPieces keyPieces() const { return {builtInKeyPieces, storedPasswordConstant}; }

    // Compiled defaults only, with the given program folder.
    static AppConfig defaults(const QString &programFolder);
    // Defaults, then StockPilot.ini in programFolder, then $STOCKPILOT_INI, then $STOCKPILOT_HOME.
    static AppConfig load(const QString &programFolder);
    // Applies the keys of one INI file over this configuration; missing keys keep their value.
    // A file that is not UTF-8 text or not an INI leaves every http(s) address empty, so that
    // nothing goes to an address the file did not mean; a value that is not an http(s)
    // address leaves that address empty. Each adds a line to `warnings`.
    void applyIni(const QString &path);
    // Empties every http(s) address: nothing is sent anywhere.
    void disableAddresses();
    // Writes every outside address to an INI file that applyIni reads back.
    bool writeAddressIni(const QString &path) const;
};

// The configuration in force for this run.
const AppConfig &appConfig();
void setAppConfig(const AppConfig &config);

} // namespace sp
