#include "core/source/itempage.h"

#include "core/base/appconfig.h"

namespace sp {

QString ItemPageUrl(const QString &numIid)
{
    return appConfig().itemPageUrl + numIid;
}

} // namespace sp
