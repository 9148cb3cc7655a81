#include "core/shell/appcontext.h"

#include "core/base/texthelpers.h"
#include "core/shell/processstate.h"

namespace sp {

TopContext AppContext()
{
    const ProcessState &s = processState();
    TopContext c;
    c.gatewayUrl = QUrl(s.gatewayUrl);
    c.gatewayReferer = s.gatewayReferer;
    c.credentials = {s.appKey, s.appSecret, QString()};
    return c;
}

TopContext SellerContext()
{
    const ProcessState &s = processState();
    TopContext c = AppContext();
    c.credentials.sessionKey = s.sessionKey;
    c.accountName = Trim(s.currentAccount);
    return c;
}

} // namespace sp
