#pragma once

#include <QString>
#include <QStringList>

namespace sp {

// The items a taobao.skus.custom.get answer names: the num_iid of its SKUs, trimmed, in
// answer order, each once. False, with a reason for the job's message, when the answer cannot
// be read or an id is not a number; `ids` is then empty.
bool ReadSkuItemIds(const QString &answer, QStringList *ids, QString *reason = nullptr);

} // namespace sp
