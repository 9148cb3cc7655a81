#include "core/db/settings.h"

#include "core/db/parameterstore.h"
#include "core/db/sqlhelpers.h"

#include <QtGlobal>

namespace sp {

namespace {

using K = SettingKind;
using O = SettingOrigin;

SettingInfo row(int nm, const char *name, K kind, O origin, const char16_t *value = u"",
                const char16_t *description = u"")
{
    return {nm, name, kind, origin, QString::fromUtf16(value), QString::fromUtf16(description)};
}

std::vector<SettingInfo> buildTable()
{
    namespace S = Setting;
    // The rows the program only updates start with decimal texts where a number is read.
    return {
        row(S::LastSourceDownload.nm, "LastSourceDownload", K::Text, O::BaseTables, u"",
            u"源宝贝下载时间"),
        row(S::LastTargetUpdate.nm, "LastTargetUpdate", K::Text, O::BaseTables, u"",
            u"目标宝贝更新时间"),
        row(S::LastAccount.nm, "LastAccount", K::Text, O::BaseTables, u"", u"当前帐号"),
        row(S::SourceGroups.nm, "SourceGroups", K::Text, O::BaseTables, u"默认组", u"URL分组1"),
        row(S::TargetGroups.nm, "TargetGroups", K::Text, O::Migration, u"默认组", u"URL分组2"),
        row(S::EasySku.nm, "EasySku", K::Flag, O::OnDemand, u"1", u"使用简易sku(尺码)"),
        row(S::AddSourceShopAddress.nm, "AddSourceShopAddress", K::Text, O::BaseTables, u"",
            u"添加淘宝店铺地址"),
        row(S::AddSourceKeyword.nm, "AddSourceKeyword", K::Text, O::BaseTables, u"",
            u"添加淘宝店铺地址-关键字"),
        row(S::AddSourceShopType.nm, "AddSourceShopType", K::Integer, O::OnDemand, u"0",
            u"添加淘宝店铺地址-店铺类型"),
        row(S::AddTargetShopAddress.nm, "AddTargetShopAddress", K::Text, O::OnDemand, u"",
            u"添加淘宝店铺地址"),
        row(S::AddTargetKeyword.nm, "AddTargetKeyword", K::Text, O::OnDemand, u"",
            u"添加淘宝店铺地址-关键字"),
        row(S::AddTargetShopType.nm, "AddTargetShopType", K::Integer, O::OnDemand, u"0",
            u"添加淘宝店铺地址-店铺类型"),
        row(S::QuantityFormula.nm, "QuantityFormula", K::Text, O::OnDemand, u"0;1;0;1;0",
            u"源数量启用;乘数;加数;取整;抹零"),
        row(S::PriceFormula.nm, "PriceFormula", K::Text, O::OnDemand, u"0;1;0;1;0;0",
            u"源价格启用;乘数;加数;无;取整;抹零"),
        row(S::SyncInterval.nm, "SyncInterval", K::Integer, O::BaseTables, u"30",
            u"同步计划间隔(分钟)"),
        row(S::SyncDownloadSource.nm, "SyncDownloadSource", K::Flag, O::BaseTables, u"1",
            u"同步计划-下载源宝贝库存数据"),
        row(S::SyncUploadStock.nm, "SyncUploadStock", K::Flag, O::BaseTables, u"1",
            u"同步计划-上传最新库存数量到目标店铺"),
        row(S::HideNonUniqueAssociation.nm, "HideNonUniqueAssociation", K::Flag, O::Migration, u"0",
            u"不显示不是唯一关联值的宝贝"),
        row(S::HistoryKeepDays.nm, "HistoryKeepDays", K::Integer, O::OnDemand, u"180",
            u"运行记录保留天数"),
        row(S::GuardZeroShareOn.nm, "GuardZeroShareOn", K::Flag, O::OnDemand, u"1",
            u"安全设置-库存清零比例检查"),
        row(S::GuardZeroSharePercent.nm, "GuardZeroSharePercent", K::Integer, O::OnDemand, u"20",
            u"安全设置-库存清零比例上限(%)"),
        row(S::GuardSourceShareOn.nm, "GuardSourceShareOn", K::Flag, O::OnDemand, u"1",
            u"安全设置-源宝贝数量检查"),
        row(S::GuardSourceSharePercent.nm, "GuardSourceSharePercent", K::Integer, O::OnDemand,
            u"70", u"安全设置-源宝贝数量下限(%)"),
        row(S::GuardPriceDropOn.nm, "GuardPriceDropOn", K::Flag, O::OnDemand, u"1",
            u"安全设置-降价检查"),
        row(S::GuardPriceDropPercent.nm, "GuardPriceDropPercent", K::Integer, O::OnDemand, u"50",
            u"安全设置-降价幅度上限(%)"),
        row(S::GuardRowLimitOn.nm, "GuardRowLimitOn", K::Flag, O::OnDemand, u"0",
            u"安全设置-修改行数检查"),
        row(S::GuardRowLimit.nm, "GuardRowLimit", K::Integer, O::OnDemand, u"1000",
            u"安全设置-修改行数上限"),
        row(S::GuardZeroShareMinRows.nm, "GuardZeroShareMinRows", K::Integer, O::OnDemand, u"10",
            u"安全设置-库存清零最少行数"),
        row(S::SourceRowsLast.nm, "SourceRowsLast", K::Integer, O::OnDemand, u"",
            u"源宝贝行数-最近一次完整下载"),
        row(S::SourceRowsPrevious.nm, "SourceRowsPrevious", K::Integer, O::OnDemand, u"",
            u"源宝贝行数-上一次完整下载"),
        row(S::SourceRowsAccepted.nm, "SourceRowsAccepted", K::Integer, O::OnDemand, u"",
            u"源宝贝行数-上次上传时"),
        row(S::SourceDownloadIncomplete.nm, "SourceDownloadIncomplete", K::Flag, O::OnDemand, u"0",
            u"源宝贝下载未完成"),
        row(S::StockUpdateMode.nm, "StockUpdateMode", K::Integer, O::BaseTables, u"0",
            u"库存更新方式"),
        row(S::AssociationValue.nm, "AssociationValue", K::Integer, O::BaseTables, u"0", u"关联值"),
    };
}

} // namespace

const std::vector<SettingInfo> &Settings::table()
{
    static const std::vector<SettingInfo> rows = buildTable();
    return rows;
}

const SettingInfo &Settings::info(int nm)
{
    for (const SettingInfo &i : table()) {
        if (i.nm == nm)
            return i;
    }
    // Keys only come from the Setting namespace; a key without a row is a programming error.
    qFatal("Setting %d has no row in the table of settings", nm);
}

QString Settings::insertStatement(int nm)
{
    const SettingInfo &i = info(nm);
    return QStringLiteral("insert into _Parameter (NM, ParaValue, ParaDesc) select %1, '%2', '%3' "
                          "where not exists (select 1 from _Parameter where NM=%1)")
        .arg(QString::number(i.nm), QuoteSql(i.createValue), QuoteSql(i.description));
}

QString Settings::baseRowsStatement()
{
    QStringList values;
    for (const SettingInfo &i : table()) {
        if (i.origin == SettingOrigin::BaseTables)
            values << QStringLiteral("(%1, '%2', '%3')")
                          .arg(QString::number(i.nm), QuoteSql(i.createValue),
                               QuoteSql(i.description));
    }
    return QStringLiteral("insert into _Parameter (NM, ParaValue, ParaDesc) values ") +
           values.join(QStringLiteral(", "));
}

QString Settings::text(TextSetting key) const
{
    return GetParameter(m_db, key.nm);
}

std::optional<int> Settings::intValue(IntSetting key) const
{
    bool ok = false;
    const int value = GetParameter(m_db, key.nm).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool Settings::flag(FlagSetting key) const
{
    return GetParameter(m_db, key.nm) == QStringLiteral("1");
}

bool Settings::setText(TextSetting key, const QString &value) const
{
    return SetParameter(m_db, key.nm, value);
}

bool Settings::setInt(IntSetting key, int value) const
{
    return SetParameter(m_db, key.nm, QString::number(value));
}

bool Settings::setFlag(FlagSetting key, bool on) const
{
    return SetParameter(m_db, key.nm, on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool Settings::exists(int nm) const
{
    return ParameterExists(m_db, nm);
}

bool Settings::ensure(int nm) const
{
    const SettingInfo &i = info(nm);
    return EnsureParameter(m_db, nm, i.createValue, i.description);
}

} // namespace sp
