#include "core/sync/readbackrows.h"

#include "core/base/money.h"

namespace sp {

namespace {

const QString kNumIid = QStringLiteral("num_iid");
const QString kSkuId = QStringLiteral("sku_id");

// The shop's row for `row` in the answer: the item's own fields or one SKU's. Nothing when
// the answer has no such item or SKU.
const TopFields *shopFields(const TopItemList &list, const ReadBackRow &row)
{
    for (const TopItem &item : list.items) {
        if (item.fields.value(kNumIid).trimmed() != row.numIid)
            continue;
        if (row.skuId.isEmpty() && row.skuProperties.isEmpty())
            return &item.fields;
        for (const TopFields &sku : item.skus) {
            const bool same =
                row.skuId.isEmpty()
                    ? sku.value(QStringLiteral("properties")).trimmed() == row.skuProperties
                    : sku.value(kSkuId).trimmed() == row.skuId;
            if (same)
                return &sku;
        }
        // The first item of the id is the one read; a second one is no answer of the shop's.
        return nullptr;
    }
    return nullptr;
}

QString rowName(const ReadBackRow &row)
{
    QString name = QStringLiteral("宝贝 ") + row.numIid;
    if (!row.skuId.isEmpty())
        name += QStringLiteral(" (SKU ") + row.skuId + QLatin1Char(')');
    else if (!row.skuProperties.isEmpty())
        name += QStringLiteral(" (SKU ") + row.skuProperties + QLatin1Char(')');
    return name;
}

} // namespace

QString ReadBackMethod()
{
    return QStringLiteral("taobao.items.list.get");
}

QString ReadBackFields()
{
    return QStringLiteral("num_iid,num,price,sku.sku_id,sku.properties,sku.quantity,sku.price");
}

QString ReadBackMissingText()
{
    return QStringLiteral("店铺中读取不到");
}

QString SaleNote(qint64 sent, qint64 shop)
{
    const qint64 less = sent - shop;
    // A few pieces, or a tenth of a large stock: more than that is no ordinary sale.
    if (shop < 0 || less <= 0 || less > qMax<qint64>(5, sent / 10))
        return QString();
    return QStringLiteral("比上传值少 %1 件,可能是期间有买家下单").arg(less);
}

bool ReadBackRowsOfRun(const QSqlDatabase &db, qint64 runId, QList<ReadBackRow> *rows,
                       QString *message)
{
    const RunHistory history(db);
    const std::optional<RunRecord> run = history.run(runId);
    if (!run) {
        *message = QStringLiteral("没有编号为 %1 的运行记录.").arg(runId);
        return false;
    }
    if (run->job != RunJob::Stock && run->job != RunJob::Price) {
        *message = QStringLiteral("运行 %1 不是库存或价格上传.").arg(runId);
        return false;
    }
    const bool increments = run->job == RunJob::Stock && run->mode == u"incremental";
    for (const RunRowRecord &r : history.rows(runId)) {
        const QString field = r.entry.field.trimmed();
        if (!r.entry.accepted ||
            (!field.isEmpty() && field != (run->job == RunJob::Stock ? u"num" : u"price")))
            continue;
        ReadBackRow row;
        row.key = r.entry.key;
        row.numIid = r.entry.numIid.trimmed();
        row.skuId = r.entry.skuId.trimmed();
        row.historyRow = r.id;
        if (run->job == RunJob::Stock) {
            row.field = ReadBackField::Quantity;
            row.sent = r.entry.sent.trimmed();
            if (increments) {
                // The list's quantity before plus the change; unknown before, nothing to expect.
                const std::optional<qint64> before = ParseCount(r.entry.before);
                bool ok = false;
                const qint64 change = row.sent.toLongLong(&ok);
                if (!before || !ok)
                    continue;
                row.sent = QString::number(*before + change);
                row.increment = true;
            }
        } else {
            row.field = ReadBackField::Price;
            row.skuProperties = r.entry.skuProperties.trimmed();
            row.sent = r.entry.sent.trimmed();
        }
        rows->append(row);
    }
    return true;
}

bool CompareReadBack(const TopReading &reading, const QList<ReadBackRow> &rows,
                     QList<ReadBackResult> *results, QString *reason)
{
    if (!reading.ok()) {
        *reason = reading.failure;
        return false;
    }
    if (!TopAnswerReader::isAnswerTo(reading, ReadBackMethod())) {
        *reason = QStringLiteral("应答不是宝贝列表");
        return false;
    }
    QList<ReadBackResult> found;
    for (const ReadBackRow &row : rows) {
        const TopFields *fields = shopFields(reading.list, row);
        if (!fields) {
            found.append({row, ReadBackMissingText(), RowCheck::Differs, QString()});
            continue;
        }
        if (row.field == ReadBackField::Quantity) {
            const QString shopText = fields->value(
                row.skuId.isEmpty() && row.skuProperties.isEmpty() ? QStringLiteral("num")
                                                                   : QStringLiteral("quantity"));
            const std::optional<qint64> shop = ParseCount(shopText);
            if (!shop) {
                *reason = rowName(row) + QStringLiteral(" 的库存不是数字: \"") + shopText +
                          QLatin1Char('"');
                return false;
            }
            const std::optional<qint64> sent = ParseCount(row.sent);
            const QString note = sent ? SaleNote(*sent, *shop) : QString();
            const RowCheck check = sent && *sent == *shop ? RowCheck::Same
                                   : note.isEmpty()       ? RowCheck::Differs
                                                          : RowCheck::LowerSold;
            found.append({row, QString::number(*shop), check, note});
            continue;
        }
        const QString shopText = fields->value(QStringLiteral("price"));
        const std::optional<qint64> shop = Money::parseCents(shopText);
        if (!shop) {
            *reason =
                rowName(row) + QStringLiteral(" 的价格无效: \"") + shopText + QLatin1Char('"');
            return false;
        }
        const std::optional<qint64> sent = Money::parseCents(row.sent);
        found.append({row, shopText.trimmed(),
                      sent && *sent == *shop ? RowCheck::Same : RowCheck::Differs, QString()});
    }
    results->append(found);
    return true;
}

} // namespace sp
