#include "core/target/skuitemids.h"

#include "core/base/money.h"
#include "core/top/topanswerreader.h"

#include <QSet>

namespace sp {

bool ReadSkuItemIds(const QString &answer, QStringList *ids, QString *reason)
{
    ids->clear();
    // The strict reader's one line per element: "<num_iid>=" + its text. An element name
    // holds no '>', so the prefix cannot be forged by a value.
    QString why;
    const QStringList lines = TopAnswerReader::flatten(answer, &why);
    if (!why.isEmpty() || lines.isEmpty()) {
        if (reason)
            *reason = why.isEmpty() ? QStringLiteral("应答数据不完整") : why;
        return false;
    }
    const QString prefix = QStringLiteral("<num_iid>=");
    QStringList out;
    QSet<QString> seen;
    for (const QString &line : lines) {
        if (!line.startsWith(prefix))
            continue;
        const auto number = ParseCount(line.mid(prefix.size()));
        if (!number) {
            if (reason)
                *reason = QStringLiteral("应答中的商品数字ID不是数字");
            return false;
        }
        // In the one form the item list request and the stored rows use.
        const QString id = QString::number(*number);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        out.append(id);
    }
    *ids = out;
    return true;
}

} // namespace sp
