#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace sp::sim {

// One answer of a page handler, before the server writes it.
struct PageReply
{
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int errorCode = 0; // gateway error code, for the log
    QString signature; // gateway signature verdict, for the log
    QString method;    // gateway method, for the log

    static PageReply html(const QString &text)
    {
        PageReply r;
        r.body = text.toUtf8();
        return r;
    }
    static PageReply redirect(const QString &location)
    {
        PageReply r;
        r.status = 302;
        r.headers.append({"Location", location.toUtf8()});
        return r;
    }
};

} // namespace sp::sim
