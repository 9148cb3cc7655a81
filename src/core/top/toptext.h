#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace sp {

// How deep any reader of answers follows elements; a gateway answer is a few levels deep.
constexpr int kMaxAnswerDepth = 64;

// The text of a gateway answer as each client keeps it (its answerText()): the UTF-8 body
// decoded (a leading byte order mark dropped), every character kept: two names that differ
// only outside GBK must stay different.
QString DecodeTopAnswer(const QByteArray &body);

// True when the answer is the gateway's error answer (root element error_response). A text
// whose root is no gateway answer (a web page, broken XML) counts as an error answer when it
// holds "<error_response>".
bool IsErrorAnswer(const QString &text);

// The characters between the first start tag and the first end tag at or after the end of
// the start tag; empty when either is missing. Case-sensitive.
QString ExtractBetween(const QString &text, const QString &startTag, const QString &endTag);

// msg + "," + sub_code + "," + sub_msg of an error answer; a missing element gives an empty
// piece. Read from the elements themselves (entities decoded); a broken answer falls back to
// the raw text between the tags. Nesting deeper than kMaxAnswerDepth reads as a reason.
QString ErrorText(const QString &text);

// The <code> of an error answer, 0 when it has none.
int ErrorCode(const QString &text);

// The <sub_code> of an error answer, trimmed; empty when it has none.
QString ErrorSubCode(const QString &text);

// Whether an error's sub_code is one of the platform's own ("isp." prefix: the remote service
// failed or timed out). The platform's error table says such a call may be tried again later;
// for a write it does not say whether the change was made.
bool IsRemoteServiceFailure(const QString &subCode);

// Splits at every occurrence of the (possibly multi-character) delimiter, at most `limit`
// times; the rest forms the last piece. `perPiece`, when given, runs once per piece so a
// caller can keep its window responsive on long texts.
QStringList SplitTextLimited(const QString &text, const QString &delimiter, int limit,
                             const std::function<void()> &perPiece = {});

} // namespace sp
