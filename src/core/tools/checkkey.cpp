#include "core/tools/checkkey.h"

namespace sp {

QString CheckKey::column(int association)
{
    return byArticleNumber(association) ? QStringLiteral("oldcode") : QStringLiteral("outer_id");
}

QString CheckKey::caption(int association)
{
    return byArticleNumber(association) ? QStringLiteral("货号") : QStringLiteral("主商家编码");
}

} // namespace sp
