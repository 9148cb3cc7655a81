#include "core/source/association.h"

#include <QSqlQuery>

#include <array>

namespace sp {

namespace {

// The columns of each choice, in the order they are concatenated.
const std::array<QStringList, Association::kCount> &columnsOfChoices()
{
    static const std::array<QStringList, Association::kCount> columns = {
        QStringList{QStringLiteral("outer_id"), QStringLiteral("color"), QStringLiteral("sku")},
        QStringList{QStringLiteral("outer_id_sku")},
        QStringList{QStringLiteral("outer_id"), QStringLiteral("color"), QStringLiteral("sku"),
                    QStringLiteral("outer_id_sku")},
        QStringList{QStringLiteral("outer_id"), QStringLiteral("outer_id_sku")},
        QStringList{QStringLiteral("outer_id"), QStringLiteral("outer_id_sku"),
                    QStringLiteral("color")},
        QStringList{QStringLiteral("outer_id"), QStringLiteral("sku")},
        QStringList{QStringLiteral("oldcode"), QStringLiteral("color"), QStringLiteral("sku")},
        QStringList{QStringLiteral("oldcode"), QStringLiteral("color")},
        QStringList{QStringLiteral("oldcode"), QStringLiteral("sku")},
    };
    return columns;
}

} // namespace

QStringList Association::names()
{
    return {QStringLiteral("主商家编码+颜色+SKU(尺码)"),
            QStringLiteral("SKU商家编码"),
            QStringLiteral("主商家编码+颜色+SKU(尺码)+SKU商家编码"),
            QStringLiteral("主商家编码+SKU商家编码"),
            QStringLiteral("主商家编码+颜色+SKU商家编码"),
            QStringLiteral("主商家编码+SKU(尺码)"),
            QStringLiteral("货号+颜色+SKU(尺码)"),
            QStringLiteral("货号+颜色"),
            QStringLiteral("货号+SKU(尺码)")};
}

const QStringList &Association::columns(int index)
{
    return columnsOfChoices().at(size_t(isValid(index) ? index : 0));
}

QList<int> Association::choicesWithoutData(const QSqlDatabase &db)
{
    auto exists = [&db](const QString &where, bool *ok) {
        QSqlQuery q(db);
        *ok =
            q.exec(
                QStringLiteral("select exists (select 1 from TB_Source s where %1)").arg(where)) &&
            q.next();
        return *ok && q.value(0).toInt() == 1;
    };
    bool ok = false;
    if (!exists(QStringLiteral("1"), &ok))
        return {};
    QList<int> out;
    for (int i = 0; i < kCount; ++i) {
        if (!exists(canPairSql(i, QStringLiteral("s")), &ok)) {
            if (!ok)
                return {};
            out << i;
        }
    }
    return out;
}

QString Association::expressionSql(int index, const QString &alias)
{
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    QStringList parts;
    for (const QString &column : columns(index))
        parts << QStringLiteral("coalesce(%1%2, '')").arg(prefix, column);
    // coalesce() and || drop the columns' NOCASE collation: the value gets it back.
    return QStringLiteral("(%1) collate nocase").arg(parts.join(QStringLiteral(" || ")));
}

QString Association::columnsEqualSql(const QStringList &columns, const QString &inner,
                                     const QString &outer)
{
    // A NULL stored by an older release reads as empty; the explicit collation keeps letter
    // case out of the comparison even where a file's columns were declared without it.
    QStringList parts;
    for (const QString &c : columns)
        parts << QStringLiteral("%1.%2 = coalesce(%3.%2, '') collate nocase").arg(inner, c, outer);
    return parts.join(QStringLiteral(" and "));
}

QString Association::pairsSql(int index, const QString &inner, const QString &outer)
{
    return columnsEqualSql(columns(index), inner, outer) + QStringLiteral(" and ") +
           canPairSql(index, outer);
}

QString Association::canPairSql(int index, const QString &alias)
{
    const auto code = [&alias](const char *column) {
        return hasCodeSql(alias + QLatin1Char('.') + QLatin1String(column));
    };
    switch (isValid(index) ? index : 0) {
    case 1:
        return code("outer_id_sku");
    case 2:
    case 3:
    case 4:
        return QStringLiteral("(%1 or %2)").arg(code("outer_id"), code("outer_id_sku"));
    case 6:
    case 7:
    case 8:
        return code("oldcode");
    default:
        return code("outer_id");
    }
}

QString Association::hasCodeSql(const QString &value)
{
    return trimmedSql(value) + QStringLiteral(" <> ''");
}

QString Association::trimmedSql(const QString &value)
{
    static const QString blanks = [] {
        QStringList codes;
        for (int c = 1; c <= 32; ++c)
            codes << QString::number(c);
        return QStringLiteral("char(%1)").arg(codes.join(QLatin1Char(',')));
    }();
    return QStringLiteral("trim(coalesce(%1, ''), %2)").arg(value, blanks);
}

} // namespace sp
