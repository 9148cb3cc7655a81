#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sp {

// One request is a list of lines "name=value". A name holds no '=', so the first '=' of a
// line ends its name; values are taken as they are. A line whose value
// is empty or only white space is left out of both the signature and the body, as the
// platform's own signing code does: the gateway reads such a parameter as not given.

// Sorts the lines in place by the bytes of their names (UTF-8), as the platform signs them:
// "Method" before "app_key", "a.b" before "a1" before "a_b", "num" before "num_iid".
void SortTopRequestLines(QStringList &lines);

// MD5 of secret + name1value1name2value2... + secret over UTF-8, 32 upper-case hex digits.
// The lines are signed in the order given (callers pass them sorted); values are signed raw;
// blank values are skipped.
QString SignTopRequest(const QStringList &sortedLines, const QString &secret);

// Sorts and signs the lines and forms the POST body: the lines with a value joined with '&', then
// "&sign=" and the signature, in UTF-8. Each value is percent-encoded as UTF-8 in the body
// (application/x-www-form-urlencoded), while the signature covers the raw values: a value
// holding '&', '=', '+' or '%' (a search word, a title) can then never add or change a
// parameter, and the gateway, which decodes the form before checking the signature, sees
// exactly the values that were signed.
QByteArray BuildTopRequestBody(QStringList lines, const QString &secret);

// The gateway's time: Beijing wall time (GMT+8, no daylight saving), "yyyy-MM-dd HH:mm:ss".
// The gateway refuses a timestamp more than ten minutes from its own clock, so the stamp
// must be its time whatever zone this machine is set to.
QString TopTimestamp(const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace sp
