#include "core/source/sourcerows.h"

#include "core/base/money.h"
#include "core/base/texthelpers.h"

namespace sp {

namespace {

const QString kNumIid = QStringLiteral("num_iid");

QString withoutLineBreaks(QString text)
{
    // A CR left behind by removing only LF would still break the line in a list or a file.
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

// Bound into SQL, a null text would be NULL: every text of a row is '' at the least.
void fillEmpty(ItemRow &r)
{
    for (QString *t : {&r.title, &r.oldcode, &r.nick, &r.approveStatus, &r.outerId, &r.numIid,
                       &r.skuProperties, &r.outerIdSku, &r.color, &r.sku, &r.skuId})
        if (t->isNull())
            *t = QStringLiteral("");
}

// The trimmed text before the second colon; empty when there is no second colon.
QString keyOf(const QString &entry)
{
    const int second = NthCharPosition(2, QLatin1Char(':'), entry);
    return second == 0 ? QString() : Trim(entry.left(second - 1));
}

} // namespace

QHash<QString, QString> PropertyAliases(const QString &propertyAlias)
{
    QHash<QString, QString> aliases;
    for (const QString &part : SplitText(propertyAlias, QLatin1Char(';'))) {
        const int second = NthCharPosition(2, QLatin1Char(':'), part);
        if (second == 0)
            continue;
        const QString key = Trim(part.left(second - 1));
        if (!key.isEmpty() && !aliases.contains(key))
            aliases.insert(key, part.mid(second));
    }
    return aliases;
}

QString PropertyValue(const QString &properties, const QString &name)
{
    for (const QString &entry : SplitText(properties, QLatin1Char(';'))) {
        const int second = NthCharPosition(2, QLatin1Char(':'), entry);
        const int third = NthCharPosition(3, QLatin1Char(':'), entry);
        if (third == 0)
            continue;
        if (Trim(entry.mid(second, third - second - 1)) == name)
            return entry.mid(third);
    }
    return {};
}

QString SkuColour(const QString &propertiesName, const QHash<QString, QString> &aliases)
{
    const QString key = keyOf(propertiesName + QLatin1Char(';'));
    QString colour = withoutLineBreaks(aliases.value(key, key));
    // The pid:vid itself, or an alias with a colon in it, is no colour to show: the SKU's own
    // colour property is.
    if (colour.contains(QLatin1Char(':'))) {
        colour = PropertyValue(propertiesName, QStringLiteral("颜色分类"));
        if (colour.isEmpty())
            colour = PropertyValue(propertiesName, QStringLiteral("颜色"));
        colour = withoutLineBreaks(colour);
    }
    return colour;
}

QString SkuSize(const QString &propertiesName, bool easySku)
{
    if (!easySku)
        return propertiesName;
    const int colons = int(propertiesName.count(QLatin1Char(':')));
    return propertiesName.mid(NthCharPosition(colons - 1, QLatin1Char(':'), propertiesName));
}

QString ItemSkipText(ItemSkip reason)
{
    switch (reason) {
    case ItemSkip::BadNumIid:
        return QStringLiteral("商品数字ID缺失或不是数字");
    case ItemSkip::BadNum:
        return QStringLiteral("数量缺失或不是数字");
    case ItemSkip::BadPrice:
        return QStringLiteral("价格缺失或不是数字");
    }
    return {};
}

ItemRows ReadItemRows(const TopItemList &list, bool easySku)
{
    ItemRows out;
    out.rows.reserve(list.items.size());
    for (const TopItem &item : list.items) {
        const TopFields &f = item.fields;
        const QString rawId = f.value(kNumIid);
        auto skip = [&](ItemSkip reason) { out.skipped.append({rawId, reason}); };
        if (!ParseCount(rawId)) {
            skip(ItemSkip::BadNumIid);
            continue;
        }
        ItemRow base;
        base.numIid = Trim(rawId);
        base.title = f.value(QStringLiteral("title"));
        base.nick = f.value(QStringLiteral("nick"));
        base.approveStatus = f.value(QStringLiteral("approve_status"));
        base.outerId = f.value(QStringLiteral("outer_id"));
        base.oldcode = PropertyValue(f.value(QStringLiteral("props_name")), QStringLiteral("货号"));
        const auto fenxiao = ParseCount(f.value(QStringLiteral("is_fenxiao")));
        base.isFenxiao = fenxiao && *fenxiao <= 9 ? int(*fenxiao) : 0;
        fillEmpty(base);

        if (item.skus.isEmpty()) {
            const auto num = ParseCount(f.value(QStringLiteral("num")));
            const auto price = Money::parseCents(f.value(QStringLiteral("price")));
            if (!num) {
                skip(ItemSkip::BadNum);
                continue;
            }
            if (!price) {
                skip(ItemSkip::BadPrice);
                continue;
            }
            base.num = *num;
            base.priceCents = *price;
            out.rows.append(base);
            continue;
        }

        // Every SKU or none: a half-stored item would pair some target SKUs and not others.
        QList<ItemRow> rows;
        rows.reserve(item.skus.size());
        std::optional<ItemSkip> failed;
        const QHash<QString, QString> aliases =
            PropertyAliases(f.value(QStringLiteral("property_alias")));
        for (const TopFields &s : item.skus) {
            const auto quantity = ParseCount(s.value(QStringLiteral("quantity")));
            const auto price = Money::parseCents(s.value(QStringLiteral("price")));
            if (!quantity || !price) {
                failed = !quantity ? ItemSkip::BadNum : ItemSkip::BadPrice;
                break;
            }
            ItemRow r = base;
            const QString name = s.value(QStringLiteral("properties_name"));
            r.num = *quantity;
            r.priceCents = *price;
            r.skuProperties = s.value(QStringLiteral("properties"));
            r.outerIdSku = s.value(QStringLiteral("outer_id"));
            r.color = SkuColour(name, aliases);
            r.sku = SkuSize(name, easySku);
            r.skuId = s.value(QStringLiteral("sku_id"));
            fillEmpty(r);
            rows.append(r);
        }
        if (failed) {
            skip(*failed);
            continue;
        }
        out.rows += rows;
    }
    return out;
}

} // namespace sp
