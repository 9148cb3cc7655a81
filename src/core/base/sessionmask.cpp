#include "core/base/sessionmask.h"

namespace sp {

QString MaskSessionKeys(const QString &text)
{
    static const QString key = QStringLiteral("session=");
    QString out = text;
    qsizetype at = out.indexOf(key, 0, Qt::CaseInsensitive);
    while (at >= 0) {
        qsizetype i = at + key.size();
        while (i < out.size()) {
            const QChar c = out.at(i);
            if (c == QLatin1Char('&') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                break;
            out[i] = QLatin1Char('*');
            ++i;
        }
        at = out.indexOf(key, i, Qt::CaseInsensitive);
    }
    return out;
}

} // namespace sp
