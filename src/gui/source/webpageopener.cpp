#include "gui/source/webpageopener.h"

#include "core/base/prompter.h"

#include <QUrl>

namespace sp {

bool OpenWebPage(Prompter &prompter, const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        prompter.warn(QStringLiteral("只能打开以 http:// 或 https:// 开头的网页地址."));
        return false;
    }
    if (!prompter.openUrl(url.toString())) {
        prompter.warn(QStringLiteral("打开网页地址失败: ") + address);
        return false;
    }
    return true;
}

} // namespace sp
