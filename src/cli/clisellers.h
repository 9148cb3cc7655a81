#pragma once

#include "core/lists/listrow.h"
#include "core/top/topcontext.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace sp::cli {

class Context;

// The seller's context of `--account NAME`: the gateway, the application key and the session
// this account stored at its last login. Nothing, after one line on stderr and with the exit
// status in `exit`, for an unknown account (kExitUsage), no stored session or an expired one
// (kExitFailed, saying how to log in). Open the database first.
std::optional<TopContext> SellerContextOf(Context &context, const QString &name, int *exit);

// A quantity cell as a JSON integer, null when it holds no whole number.
QJsonValue QuantityJson(const QString &cell);
// A price cell as its decimal text ("12.5"), null when it holds no amount.
QJsonValue PriceJson(const QString &cell);

// The stock update mode of --mode: "full", "incremental", or nothing for another word.
std::optional<bool> IncrementalOfMode(const QString &word);

} // namespace sp::cli
