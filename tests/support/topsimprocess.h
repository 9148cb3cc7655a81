#pragma once

#include "core/base/appconfig.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QVariantMap>

namespace sp::test {

// Runs the built topsim on 127.0.0.1 with a free port for one test (or test case) and talks to
// its control endpoint /__sim/. The world folder is only read; every change lives in topsim's
// memory and POST /__sim/reset (reset()) returns to the files.
class TopsimProcess final
{
public:
    // An empty folder means the demo world of the source tree.
    explicit TopsimProcess(const QString &worldFolder = QString());
    ~TopsimProcess();
    TopsimProcess(const TopsimProcess &) = delete;
    TopsimProcess &operator=(const TopsimProcess &) = delete;

    // Starts topsim and waits for its listening line. Extra arguments go to topsim as given.
    bool start(const QStringList &extraArguments = {});
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    static QString demoWorld();
    // The update server's address of the program file, under this platform's name.
    static QString programFilePath();
    static QString programPath();

    int port() const { return m_port; }
    QString baseUrl() const; // http://127.0.0.1:PORT
    QString gatewayUrl() const;
    QString containerUrl() const;
    QString loginUrl() const;
    QString itemPageUrl() const;
    QString mallItemPageUrl() const;
    QString shopUrl(const QString &host) const; // a shop's address, e.g. host supplier.taobao.com

    // Every address of the configuration pointed at this topsim; other values stay as given.
    sp::AppConfig appConfig(const QString &programFolder) const;
    // Writes a StockPilot.ini with the same addresses.
    bool writeIni(const QString &path) const;

    // Faults for the nth call of key (a gateway method name, a path like /QXNTIPS.asp, or "*").
    // kind: error (extra: code, msg, sub_code, sub_msg), drop, delay (extra: delay_ms), notxml
    // (a proxy's 502 page, after the call was carried out), truncate (the transfer cut),
    // html200 (a whole 200 answer that is a web page), cutxml (a whole answer, XML cut half-way);
    // applylate (carried out at once, answered after delay_ms), portal (a sign-in page, the call
    // not carried out);
    // extra "times" repeats the fault on the following calls. Note: Qt's HTTP client sends a
    // request again, up to twice, when the connection closes before any byte of the answer, so a
    // drop that the caller should see needs times 3.
    bool injectFault(const QString &key, const QString &kind, int nth = 1,
                     const QVariantMap &extra = {});
    bool injectError(const QString &key, int code, const QString &msg, int nth = 1,
                     const QString &subCode = QString(), const QString &subMsg = QString());
    bool injectDelay(const QString &key, int delayMs, int nth = 1);

    // The request log: objects with seq, path, method, params (secrets masked), signature
    // ("valid", "invalid", "missing", "unchecked"), error_code and fault.
    QJsonArray log() const;
    QJsonArray gatewayCalls(const QString &method = QString()) const;
    bool reset();

    // A session for a seller without the login pages; scope "item,usergrade" adds price rights.
    QString createSession(const QString &nick, const QString &scope = QStringLiteral("item")) const;
    // The item as topsim holds it now (num, price, approve_status, list_time, skus ...).
    QJsonObject item(qint64 numIid) const;
    // Changes an item while topsim runs (title, num, price, props_name, sku.<id>.quantity ...,
    // see sim/itemcontrol.h); removeItem takes it out of its shop.
    bool editItem(qint64 numIid, const QVariantMap &values) const;
    bool removeItem(qint64 numIid) const;
    // version, tips, program_size, program_file, head_length, signing_key (see README)
    bool setSite(const QVariantMap &values) const;
    bool setSellerLogin(const QString &nick,
                        const QVariantMap &flags) const; // captcha, second_verify, confirm

    // Plain HTTP to topsim, for tests: returns the status (0 on a transport failure).
    int get(const QString &pathAndQuery, QByteArray *body = nullptr) const;
    int post(const QString &path, const QByteArray &form, QByteArray *body = nullptr) const;

private:
    QString m_world;
    QString m_error;
    QProcess m_process;
    int m_port = 0;
};

} // namespace sp::test
