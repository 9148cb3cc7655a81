#pragma once

#include <QByteArray>
#include <QString>

namespace upd {

// What Update needs to know, found by itself: it is started without arguments.
struct UpdateSettings
{
    QString programFolder;    // folder of Update and StockPilot, with a trailing "/"
    QString dataFolder;       // the folder StockPilot's lock lives in, with a trailing "/"
    QString serverUrl;        // UpdateServerUrl: scheme and host of the update server
    QString publisherKeyText; // UpdatePublisherKey as configured (base64), empty for none
    QByteArray publisherKey;  // its 32 bytes; empty when none or not a key

    // Compiled defaults, then StockPilot.ini in the program folder, then the file named by
    // STOCKPILOT_INI; STOCKPILOT_HOME names the data folder last, as for StockPilot.
    static UpdateSettings load(const QString &programFolder);
    void applyIni(const QString &path);

    bool wantsSignature() const { return !publisherKeyText.isEmpty(); }
    // A folder the package manager looks after: the package's marker "StockPilot.packaged"
    // beside the program (its first line the command that updates it), or a folder the user
    // may not write to. Update never replaces a file there.
    bool packaged() const;
    QString packagedText() const; // what Update says instead, naming the command when known

    QString targetPath() const;         // the program Update replaces
    QString temporaryPath() const;      // "StockPilot.tmp~"
    QString backupPath() const;         // "StockPilot.bak~"
    QString lockPath() const;           // held by the running Update
    QString stockPilotLockPath() const; // held by the StockPilot working on the data folder
    QString versionAddress() const;
    QString fileAddress() const;
    QString signatureAddress() const;
};

// The program file's name on this platform.
QString programFileName();

// A nominal interval under STOCKPILOT_TEST_TIMESCALE (never below 1 ms unless 0).
int scaledMs(int nominalMs);

} // namespace upd
