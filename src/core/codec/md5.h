#pragma once

#include <QByteArray>
#include <QString>

namespace sp {

// MD5 (RFC 1321) of the bytes as 32 upper-case hexadecimal digits. Signs every gateway request.
QString Md5Hex(const QByteArray &bytes);

} // namespace sp
