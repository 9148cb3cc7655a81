#pragma once

#include "core/top/toprequest.h"
#include "core/top/toptransport.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace sp {

// Everything a job needs to talk to the gateway, taken when it starts: nothing of it is read
// from the running program afterwards, so a login, a key change or a second account during a
// run never changes the requests of that run.
struct TopContext
{
    QUrl gatewayUrl;
    QString gatewayReferer;
    TopCredentials credentials; // application key and secret, session key (may be empty)
    QString accountName;        // the shop the session belongs to, for captions
    // The HTTP settings; unset, those of the job's kind.
    std::optional<TopTransport::Profile> transport;
};

} // namespace sp
