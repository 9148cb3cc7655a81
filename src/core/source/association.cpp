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
    static const QStringList codes{QStringLiteral("outer_id"), QStringLiteral("outer_id_sku"),
                                   QStringLiteral("oldcode")};
    auto exists = [&db](const QString &where, bool *ok) {
        QSqlQuery q(db);
        *ok =
            q.exec(QStringLiteral("select exists (select 1 from TB_Source where %1)").arg(where)) &&
            q.next();
        return *ok && q.value(0).toInt() == 1;
    };
    bool ok = false;
    if (!exists(QStringLiteral("1"), &ok))
        return {};
    QList<int> out;
    for (int i = 0; i < kCount; ++i) {
        // One row must hold every code of the choice.
        QStringList where;
        for (const QString &column : columns(i))
            if (codes.contains(column))
                where << QStringLiteral("coalesce(%1, '') <> ''").arg(column);
        if (!exists(where.join(QStringLiteral(" and ")), &ok)) {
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

} // namespace sp
