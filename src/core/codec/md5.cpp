#include "core/codec/md5.h"

#include <QCryptographicHash>

namespace sp {

QString Md5Hex(const QByteArray &bytes)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(bytes);
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

} // namespace sp
