// A gateway answer as it arrives: the body decoded as every client does, then read by each
// reader of answers (error recognition and text, error code, item lists, the debug log's
// flattened form, the write confirmation) and split as the list readers split it.
#include "fuzzsupport.h"

#include "core/top/topanswerreader.h"
#include "core/top/toptext.h"

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = DecodeTopAnswer(fuzz::bytes(data, size));
    // Decoding keeps every character and drops the byte order marks: a second trip changes
    // nothing.
    fuzz::check(DecodeTopAnswer(text.toUtf8()) == text, "decoding is not idempotent");

    if (IsErrorAnswer(text)) {
        const QString error = ErrorText(text);
        fuzz::check(error.count(QLatin1Char(',')) >= 2, "error text lacks its three pieces");
        (void)ErrorCode(text);
        const QString subCode = ErrorSubCode(text);
        fuzz::check(subCode == subCode.trimmed(), "sub_code not trimmed");
        (void)IsRemoteServiceFailure(subCode);
    }

    TopItemList list;
    QString listReason;
    const bool listed = TopAnswerReader::readItemList(text, list, &listReason);
    fuzz::check(listed == listReason.isEmpty(), "item list success and reason disagree");
    if (!listed)
        fuzz::check(list.items.isEmpty() && list.head.isEmpty(), "a failed read left data");
    for (const TopItem &item : std::as_const(list.items))
        (void)item.fields.value(QStringLiteral("num_iid"));

    QString flatReason;
    const QStringList lines = TopAnswerReader::flatten(text, &flatReason);
    fuzz::check(flatReason.isEmpty() == listed, "the readers disagree on whether they can read");
    const QString flat = FlattenXmlResponse(text);
    fuzz::check(flat.isEmpty() == lines.isEmpty(), "flattened text and lines disagree");

    const QString itemSep = QStringLiteral("item") + QString(54, QLatin1Char('-'));
    const QStringList pieces = SplitTextLimited(flat, itemSep, 99999);
    fuzz::check(pieces.join(itemSep) == flat, "split pieces do not make up the text");
    for (const QString &piece : pieces)
        (void)ExtractBetween(piece, QStringLiteral("<num_iid>="), QStringLiteral("\r"));

    (void)TopAnswerReader::isAnswerTo(text, QStringLiteral("taobao.item.quantity.update"),
                                      QStringLiteral("2001001"));
    (void)TopAnswerReader::isAnswerTo(text, QStringLiteral("taobao.item.update.delisting"));
    return 0;
}
