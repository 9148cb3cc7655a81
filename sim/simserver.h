#pragma once

#include "gateway.h"
#include "loginpages.h"
#include "pagereply.h"
#include "shoppages.h"
#include "simcontrol.h"
#include "world.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace sp::sim {

// topsim's HTTP side: one server on 127.0.0.1 serving the gateway, the login pages, the shop
// sites, the maker's web service and the control endpoint /__sim/. Requests run on the server's
// worker threads; one lock guards the world, the faults and the log.
class SimServer final
{
public:
    explicit SimServer(const QString &worldFolder);
    ~SimServer();

    // A folder where the sandbox keeps its state from run to run: the world as the calls
    // changed it, issued sessions with their ends, the shop clock. Set before loadWorld().
    void setStateFolder(const QString &folder) { m_stateFolder = folder; }
    // The world: the state folder's when it holds one, else the world folder's. Empty on
    // success.
    QString loadWorld();
    // Binds 127.0.0.1:port (0 = a free port) and returns the port, or -1.
    int bind(int port);
    void run(); // blocks until stop()
    void stop();

    void setVersion(const QString &version);
    void setProgramFile(const QString &path);
    // Base64 of a 32-byte Ed25519 private key: the program file's signature is served at its
    // address + ".sig". Empty: no signature. False when the text is not such a key. These
    // three are what POST /__sim/reset returns to.
    bool setSigningKey(const QString &base64);

private:
    using Handler = std::function<PageReply(const httplib::Request &, const Params &)>;

    void route(const char *pattern, bool gatewayKey, Handler handler);
    void serve(const httplib::Request &req, httplib::Response &res, bool gatewayKey,
               const Handler &handler);
    void routeControl();
    void routeService();
    void routePages();

    PageReply gateway(const Params &params);
    // Writes the world into the state folder when there is one (under m_lock).
    void saveState();
    // Whether a request to `key` (a gateway method or a page path) may have changed the world.
    static bool changesWorld(bool gatewayKey, const QString &key);
    // The bytes served as the program file; false when its file cannot be read.
    bool programBody(QByteArray *body) const;

    std::unique_ptr<httplib::Server> m_server;
    std::mutex m_lock;
    QString m_worldFolder;
    QString m_stateFolder;
    World m_world;
    SimControl m_control;
    CallLimits m_limits;
    LoginPages m_login{m_world};
    ShopPages m_shops{m_world};
    std::optional<QString> m_versionOverride; // any text, empty and line breaks included
    QString m_programFileOverride;
    qint64 m_headLength = -1; // HEAD's Content-Length when set, whatever the body is
    QByteArray m_signingKey;
    // The update server as the command line set it, which a reset returns to.
    std::optional<QString> m_startVersion;
    QString m_startProgramFile;
    QByteArray m_startSigningKey;
    int m_port = -1;
};

} // namespace sp::sim
