#include "core/sync/uploadguards.h"

#include "core/base/appconfig.h"
#include "core/base/money.h"
#include "core/db/settings.h"
#include "core/db/transaction.h"
#include "core/source/sourcerecord.h"

#include <QSqlQuery>

#include <algorithm>
#include <limits>

namespace sp {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// One rule's place in the database and in the INI.
struct RuleKeys
{
    FlagSetting on;
    IntSetting limit;
    const char *iniOn;
    const char *iniLimit;
    bool GuardSettings::*onField;
    int GuardSettings::*limitField;
    bool GuardIniPins::*pin;
    bool percent; // the limit is a share; else a row count
};

const RuleKeys kRules[] = {
    {Setting::GuardZeroShareOn, Setting::GuardZeroSharePercent, "ZeroShareOn", "ZeroSharePercent",
     &GuardSettings::zeroShareOn, &GuardSettings::zeroSharePercent, &GuardIniPins::zeroShare, true},
    {Setting::GuardSourceShareOn, Setting::GuardSourceSharePercent, "SourceShareOn",
     "SourceSharePercent", &GuardSettings::sourceShareOn, &GuardSettings::sourceSharePercent,
     &GuardIniPins::sourceShare, true},
    {Setting::GuardPriceDropOn, Setting::GuardPriceDropPercent, "PriceDropOn", "PriceDropPercent",
     &GuardSettings::priceDropOn, &GuardSettings::priceDropPercent, &GuardIniPins::priceDrop, true},
    {Setting::GuardRowLimitOn, Setting::GuardRowLimit, "RowLimitOn", "RowLimit",
     &GuardSettings::rowLimitOn, &GuardSettings::rowLimit, &GuardIniPins::rowLimit, false},
};

std::optional<bool> readSwitch(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == u"1" || t == u"true" || t == u"yes" || t == u"on")
        return true;
    if (t == u"0" || t == u"false" || t == u"no" || t == u"off")
        return false;
    return std::nullopt;
}

std::optional<int> readLimit(const RuleKeys &rule, const QString &text)
{
    QString ignored;
    return rule.percent ? ParseGuardPercent(text, &ignored) : ParseGuardRowLimit(text, &ignored);
}

// A whole number with an optional trailing "%", blanks around allowed; a sign is kept so that
// a negative entry is told apart from text.
std::optional<qint64> entryNumber(const QString &text, bool allowPercent, bool *negative)
{
    QString t = text.trimmed();
    if (allowPercent && t.endsWith(u'%'))
        t = t.chopped(1).trimmed();
    *negative = t.startsWith(u'-');
    if (*negative)
        t = t.mid(1);
    if (t.isEmpty())
        return std::nullopt;
    return ParseDigits(t);
}

QString percentText(qint64 part, qint64 whole)
{
    if (whole <= 0)
        return QStringLiteral("0%");
    // One decimal where it matters: 19.5% must not read as the limit 20%.
    const qint64 tenths = (part * 1000 + whole / 2) / whole;
    if (tenths % 10 == 0)
        return QString::number(tenths / 10) + u'%';
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + u'%';
}

QString rowName(const GuardRow &row)
{
    QString name = QStringLiteral("宝贝 ") + row.numIid;
    if (!row.skuId.isEmpty())
        name += QStringLiteral(" SKU ") + row.skuId;
    if (!row.title.trimmed().isEmpty())
        name += QStringLiteral(" (") + row.title.trimmed() + u')';
    return name;
}

const char *const kIniZeroMinRows = "ZeroShareMinRows";

std::optional<GuardTrip> zeroShareTrip(const GuardPlan &plan, const QSqlDatabase &db, int limit,
                                       int minRows)
{
    if (plan.kind != GuardPlan::Kind::Stock)
        return std::nullopt;
    qint64 zeroing = 0;
    for (const GuardRow &r : plan.rows) {
        const std::optional<qint64> after = ParseCount(r.after);
        // A row that shows 0 already loses nothing.
        if (after && *after == 0 && ParseCount(r.before).value_or(-1) != 0)
            ++zeroing;
    }
    if (zeroing == 0 || zeroing < minRows)
        return std::nullopt;
    qint64 paired = plan.pairedRows;
    if (paired < 0)
        paired = CountPairedRows(db, plan.pairing).value_or(-1);
    // The rows going out are paired rows too; a count below them cannot be right.
    paired = std::max<qint64>(paired, plan.rows.size());
    if (zeroing * 100 <= qint64(limit) * paired)
        return std::nullopt;
    return GuardTrip{GuardRule::ZeroShare,
                     QStringLiteral("库存清零检查: 将有 %1 个已配对宝贝的库存改为 0, 占全部 %2 个"
                                    "已配对宝贝的 %3, 超过上限 %4%.")
                         .arg(zeroing)
                         .arg(paired)
                         .arg(percentText(zeroing, paired))
                         .arg(limit)};
}

std::optional<GuardTrip> sourceTrip(const QSqlDatabase &db, int limit)
{
    const SourceCountRecord record = ReadSourceCountRecord(db);
    if (record.incomplete)
        return GuardTrip{GuardRule::SourceShrink,
                         QStringLiteral("源宝贝数量检查: 上次下载源宝贝库存数据没有完成, "
                                        "源宝贝数据可能不全.")};
    if (!record.lastRows)
        return std::nullopt;
    // The measure a run that went out (or was held) left; before there is one, the previous
    // complete download.
    const std::optional<int> reference =
        record.acceptedRows ? record.acceptedRows : record.previousRows;
    if (!reference || *reference <= 0)
        return std::nullopt;
    const qint64 now = *record.lastRows;
    if (now * 100 >= qint64(limit) * *reference)
        return std::nullopt;
    return GuardTrip{GuardRule::SourceShrink,
                     QStringLiteral("源宝贝数量检查: 源宝贝现有 %1 行, 只有之前完整下载时 %2 行的 "
                                    "%3, 低于下限 %4%.")
                         .arg(now)
                         .arg(*reference)
                         .arg(percentText(now, *reference))
                         .arg(limit)};
}

std::optional<GuardTrip> priceTrip(const GuardPlan &plan, int limit)
{
    if (plan.kind != GuardPlan::Kind::Price)
        return std::nullopt;
    int count = 0;
    QString first;
    for (const GuardRow &r : plan.rows) {
        const std::optional<qint64> after = Money::parseCents(r.after);
        if (!after)
            continue;
        const std::optional<qint64> before = Money::parseCents(r.before);
        QString detail;
        if (*after == 0) {
            detail = QStringLiteral("%1 → 0").arg(before ? Money::text(*before) : r.before);
        } else if (before && *before > 0 && *after < *before &&
                   (*before - *after) * 100 > qint64(limit) * *before) {
            detail = QStringLiteral("%1 → %2, 下降 %3")
                         .arg(Money::text(*before), Money::text(*after),
                              percentText(*before - *after, *before));
        } else {
            continue;
        }
        if (count++ == 0)
            first = rowName(r) + QStringLiteral(": ") + detail;
    }
    if (count == 0)
        return std::nullopt;
    return GuardTrip{GuardRule::PriceDrop,
                     QStringLiteral("降价检查: 有 %1 个宝贝的价格将下降超过 %2% 或降为 0, "
                                    "第一个是 %3.")
                         .arg(count)
                         .arg(limit)
                         .arg(first)};
}

std::optional<GuardTrip> rowCountTrip(const GuardPlan &plan, int limit)
{
    if (plan.rows.size() <= limit)
        return std::nullopt;
    return GuardTrip{GuardRule::RowCount,
                     QStringLiteral("修改行数检查: 本次将修改 %1 行, 超过上限 %2 行.")
                         .arg(plan.rows.size())
                         .arg(limit)};
}

} // namespace

GuardSettings LoadGuardSettings(const QSqlDatabase &db)
{
    GuardSettings out;
    const Settings settings(db);
    const QMap<QString, QString> &ini = appConfig().guardKeys;
    for (const RuleKeys &rule : kRules) {
        // A missing row keeps the default; the flag reader would read it as off.
        if (settings.exists(rule.on))
            out.*rule.onField = settings.flag(rule.on);
        if (const std::optional<int> n = settings.intValue(rule.limit);
            n && readLimit(rule, QString::number(*n)))
            out.*rule.limitField = *n;
        if (const auto it = ini.find(QString::fromLatin1(rule.iniOn)); it != ini.end()) {
            if (const std::optional<bool> on = readSwitch(*it))
                out.*rule.onField = *on;
        }
        if (const auto it = ini.find(QString::fromLatin1(rule.iniLimit)); it != ini.end()) {
            if (const std::optional<int> n = readLimit(rule, *it))
                out.*rule.limitField = *n;
        }
    }
    QString ignored;
    if (const std::optional<int> n = settings.intValue(Setting::GuardZeroShareMinRows);
        n && ParseGuardRowLimit(QString::number(*n), &ignored))
        out.zeroShareMinRows = *n;
    if (const auto it = ini.find(QString::fromLatin1(kIniZeroMinRows)); it != ini.end()) {
        if (const std::optional<int> n = ParseGuardRowLimit(*it, &ignored))
            out.zeroShareMinRows = *n;
    }
    return out;
}

GuardIniPins GuardIniPinned()
{
    GuardIniPins pins;
    const QMap<QString, QString> &ini = appConfig().guardKeys;
    for (const RuleKeys &rule : kRules) {
        const auto on = ini.find(QString::fromLatin1(rule.iniOn));
        const auto limit = ini.find(QString::fromLatin1(rule.iniLimit));
        pins.*rule.pin =
            (on != ini.end() && readSwitch(*on)) || (limit != ini.end() && readLimit(rule, *limit));
    }
    QString ignored;
    if (const auto it = ini.find(QString::fromLatin1(kIniZeroMinRows));
        it != ini.end() && ParseGuardRowLimit(*it, &ignored))
        pins.zeroShare = true;
    return pins;
}

bool SaveGuardSettings(const QSqlDatabase &db, const GuardSettings &settings)
{
    if (!ValidateGuardSettings(settings).isEmpty())
        return false;
    Transaction t(db);
    if (!t.begin(nullptr))
        return false;
    const Settings s(db);
    for (const RuleKeys &rule : kRules) {
        if (!s.ensure(rule.on) || !s.ensure(rule.limit) ||
            !s.setFlag(rule.on, settings.*rule.onField) ||
            !s.setInt(rule.limit, settings.*rule.limitField))
            return false;
    }
    if (!s.ensure(Setting::GuardZeroShareMinRows) ||
        !s.setInt(Setting::GuardZeroShareMinRows, settings.zeroShareMinRows))
        return false;
    return t.commit(nullptr);
}

std::optional<int> ParseGuardPercent(const QString &text, QString *message)
{
    bool negative = false;
    const std::optional<qint64> n = entryNumber(text, true, &negative);
    if (!n) {
        *message = QStringLiteral("\"%1\" 不是整数, 请输入 0 到 100 之间的百分比.").arg(text);
        return std::nullopt;
    }
    if (negative && *n != 0) {
        *message = QStringLiteral("百分比不能是负数, 请输入 0 到 100 之间的数.");
        return std::nullopt;
    }
    if (*n > 100) {
        *message = QStringLiteral("百分比不能超过 100, 请输入 0 到 100 之间的数.");
        return std::nullopt;
    }
    return int(*n);
}

std::optional<int> ParseGuardRowLimit(const QString &text, QString *message)
{
    bool negative = false;
    const std::optional<qint64> n = entryNumber(text, false, &negative);
    if (!n || *n > std::numeric_limits<int>::max()) {
        *message = QStringLiteral("\"%1\" 不是整数, 请输入大于 0 的行数.").arg(text);
        return std::nullopt;
    }
    if (negative || *n == 0) {
        *message = QStringLiteral("行数上限必须大于 0.");
        return std::nullopt;
    }
    return int(*n);
}

QString ValidateGuardSettings(const GuardSettings &settings)
{
    QString message;
    for (const RuleKeys &rule : kRules) {
        const QString value = QString::number(settings.*rule.limitField);
        if (!(rule.percent ? ParseGuardPercent(value, &message)
                           : ParseGuardRowLimit(value, &message)))
            return message;
    }
    if (!ParseGuardRowLimit(QString::number(settings.zeroShareMinRows), &message))
        return message;
    return {};
}

std::optional<int> CountPairedRows(const QSqlDatabase &db, const ComparisonQuery &pairing)
{
    ComparisonQuery q = pairing;
    q.mode = ComparisonMode::All;
    q.keyword.clear();
    q.searchOnly = false;
    q.uniqueOnly = false;
    const ComparisonList::Statement s = ComparisonList::mainStatement(q);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("select count(*) from (") + s.sql + u')'))
        return std::nullopt;
    for (const QVariant &v : s.binds)
        query.addBindValue(v);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toInt();
}

ComparisonQuery DefaultPairing(const QSqlDatabase &db, const QStringList &accounts)
{
    ComparisonQuery q;
    q.association = Settings(db).intValue(Setting::AssociationValue, 0);
    q.accounts = accounts.join(u',');
    return q;
}

bool GuardVerdict::tripped(GuardRule rule) const
{
    for (const GuardTrip &t : trips) {
        if (t.rule == rule)
            return true;
    }
    return false;
}

QString GuardVerdict::text() const
{
    QStringList lines;
    for (const GuardTrip &t : trips)
        lines.append(t.text);
    return lines.join(kLineBreak);
}

GuardVerdict EvaluateGuards(const GuardPlan &plan, const QSqlDatabase &db,
                            const GuardSettings &settings)
{
    GuardVerdict v;
    auto add = [&v](std::optional<GuardTrip> trip) {
        if (trip)
            v.trips.append(*trip);
    };
    if (plan.rows.isEmpty())
        return v;
    if (settings.zeroShareOn)
        add(zeroShareTrip(plan, db, settings.zeroSharePercent, settings.zeroShareMinRows));
    if (settings.sourceShareOn)
        add(sourceTrip(db, settings.sourceSharePercent));
    if (settings.priceDropOn)
        add(priceTrip(plan, settings.priceDropPercent));
    if (settings.rowLimitOn)
        add(rowCountTrip(plan, settings.rowLimit));
    return v;
}

GuardVerdict EvaluateGuards(const GuardPlan &plan, const QSqlDatabase &db)
{
    return EvaluateGuards(plan, db, LoadGuardSettings(db));
}

bool RecordGuardOutcome(const QSqlDatabase &db, const GuardVerdict &verdict, bool wentOut)
{
    const Settings settings(db);
    const SourceCountRecord r = ReadSourceCountRecord(db);
    std::optional<int> measure;
    if (wentOut)
        measure = r.lastRows;
    else if (verdict.tripped(GuardRule::SourceShrink) && !r.acceptedRows)
        measure = r.previousRows;
    if (!measure)
        return true;
    return settings.ensure(Setting::SourceRowsAccepted) &&
           settings.setInt(Setting::SourceRowsAccepted, *measure);
}

QString GuardQuestionText(const GuardVerdict &verdict)
{
    return QStringLiteral("上传前的安全检查发现以下问题:") + kLineBreak + verdict.text() +
           kLineBreak + kLineBreak + QStringLiteral("是否仍要继续上传?");
}

QString GuardHeldText(const GuardVerdict &verdict)
{
    return QStringLiteral("已暂停上传: ") + verdict.text();
}

QString GuardOverriddenText(const GuardVerdict &verdict)
{
    return QStringLiteral("安全检查未通过, 已确认继续上传: ") + verdict.text();
}

} // namespace sp
