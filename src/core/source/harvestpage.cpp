#include "harvestpage.h"

#include "core/base/appconfig.h"
#include "core/base/texthelpers.h"
#include "core/codec/gbk.h"
#include "core/codec/urlencode.h"

#include <QStringDecoder>

namespace sp {

namespace {

const QString kHint = QStringLiteral("（友情提示：请注意检查选择店铺类型是否正确）");

// The text between the first `start` and the first `end` after it; empty when either is missing.
QStringView between(QStringView text, QStringView start, QStringView end)
{
    const qsizetype a = text.indexOf(start);
    if (a < 0)
        return {};
    const qsizetype from = a + start.size();
    const qsizetype b = text.indexOf(end, from);
    return b < 0 ? QStringView() : text.mid(from, b - from);
}

bool isDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A whole number that fits the counters; -1 for anything else.
int wholeNumber(QStringView text)
{
    if (!isDigits(text) || text.size() > 9)
        return -1;
    return text.toInt();
}

QString schemeOf(const QString &address)
{
    const qsizetype at = address.indexOf(QLatin1String("://"));
    return at < 0 ? QString() : address.left(at).toLower();
}

QByteArray declaredCharset(const QByteArray &raw, const QByteArray &contentType)
{
    auto after = [](const QByteArray &text) -> QByteArray {
        const qsizetype at = text.toLower().indexOf("charset=");
        if (at < 0)
            return {};
        qsizetype from = at + 8;
        while (from < text.size() && (text.at(from) == '"' || text.at(from) == '\''))
            ++from;
        qsizetype to = from;
        while (to < text.size() && (QChar::fromLatin1(text.at(to)).isLetterOrNumber() ||
                                    text.at(to) == '-' || text.at(to) == '_'))
            ++to;
        return text.mid(from, to - from).toLower();
    };
    QByteArray name = after(contentType);
    if (name.isEmpty())
        name = after(raw.left(2048));
    return name;
}

} // namespace

HarvestAddresses HarvestAddresses::fromConfig(const AppConfig &config)
{
    return {config.itemPageUrl, config.mallItemPageUrl, config.marketDomain, config.mallDomain};
}

QString NormaliseShopAddress(const QString &address)
{
    QString a = Trim(address);
    if (!a.isEmpty() && !a.contains(QLatin1String("://")))
        a.prepend(QLatin1String("http://"));
    while (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    return a;
}

QString CheckShopAddress(ShopType type, const QString &address, const HarvestAddresses &a)
{
    const bool mall = type == ShopType::Mall || type == ShopType::MallFlagship;
    const QString lower = NormaliseShopAddress(address).toLower();
    const QString scheme = schemeOf(lower);
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const QString &domain = mall ? a.mallDomain : a.marketDomain;
    if (web && !domain.isEmpty() && lower.contains(domain.toLower()))
        return {};
    if (mall)
        return QStringLiteral("请输入正确的天猫商城店铺地址.(格式 http://xxxx.") + a.mallDomain +
               QLatin1Char(')');
    return QStringLiteral("请输入正确的淘宝C店店铺地址.");
}

HarvestRequest HarvestRequestFor(ShopType type, const QString &shopAddress, const QString &keyword,
                                 int page)
{
    const QString a = NormaliseShopAddress(shopAddress);
    const QByteArray k = UrlEncode(Gbk::encode(Trim(keyword))).toLatin1();
    const QByteArray p = QByteArray::number(page < 1 ? 1 : page);
    HarvestRequest r;
    r.url = a + QStringLiteral("/search.htm");
    QByteArray body;
    switch (type) {
    case ShopType::OldMarket:
        r.url = a + QStringLiteral("/?");
        body = "pageNum=" + p +
               "&catId=null&categoryName=null&encodeCategoriesName=y&price1=&price2=&searchWord=";
        body += k.isEmpty() ? QByteArray("null") : k;
        body += "&order=null&queryType=all&browseType=list";
        r.referer = body;
        break;
    case ShopType::MallFlagship:
        if (page <= 1)
            body = "orderType=hotsell_desc&viewType=list&keyword=" + k + "&lowPrice=&highPrice=";
        else
            body = "search=y&orderType=hotsell_desc&viewType=list&keyword=" + k + "&pageNo=" + p +
                   "&tsearch=y#anchor";
        break;
    case ShopType::Market:
    case ShopType::Mall:
    case ShopType::NewMarket:
        if (page <= 1)
            body =
                "orderType=_hotsell&viewType=grid&baobei_type=&keyword=" + k + "&price1=&price2=";
        else
            body = "search=y&keyword=" + k + "&viewType=grid&orderType=_hotsell" +
                   (type == ShopType::NewMarket ? "&pageNo=" : "&pageNum=") + p;
        break;
    }
    r.body = body;
    return r;
}

QString DecodeHarvestPage(const QByteArray &raw, const QByteArray &contentType)
{
    const QByteArray name = declaredCharset(raw, contentType);
    if (name.isEmpty() || name.startsWith("gb") || name == "cp936" || name == "x-gbk")
        return Gbk::decode(raw);
    QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return Gbk::decode(raw);
    return decoder.decode(raw);
}

QString ItemIdOfLine(const QString &line, const HarvestAddresses &a)
{
    const QString t = Trim(line);
    // The longer prefix first, so one that begins the other cannot cut it.
    const bool mallFirst = a.mallItemPageUrl.size() >= a.itemPageUrl.size();
    for (const QString *prefix : {mallFirst ? &a.mallItemPageUrl : &a.itemPageUrl,
                                  mallFirst ? &a.itemPageUrl : &a.mallItemPageUrl}) {
        if (prefix->isEmpty() || !t.startsWith(*prefix, Qt::CaseInsensitive))
            continue;
        const QString id = t.mid(prefix->size());
        return isDigits(id) ? id : QString();
    }
    return {};
}

QString CheckAddressLines(const QString &text, const HarvestAddresses &a)
{
    if (Trim(text).isEmpty())
        return QStringLiteral("请输入淘宝的宝贝链接地址.格式如:") + a.itemPageUrl +
               QStringLiteral("数字或 ") + a.mallItemPageUrl + QStringLiteral("数字\n") +
               QStringLiteral("(提示:可添加多个宝贝链接地址,一行一个宝贝链接地址)");
    QString bad;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = Trim(lines.at(i));
        if (!line.isEmpty() && ItemIdOfLine(line, a).isEmpty())
            bad += QStringLiteral("第 ") + QString::number(i + 1) + QStringLiteral(" 行:") + line +
                   QStringLiteral("\n\n");
    }
    if (bad.isEmpty())
        return {};
    return QStringLiteral("以下淘宝宝贝链接地址格式不正确,请重新输入.格式如: ") + a.itemPageUrl +
           QStringLiteral("数字\n或 ") + a.mallItemPageUrl + QStringLiteral("数字\"\n\n") + bad;
}

QString HarvestZeroMessage(ShopType type)
{
    return (type == ShopType::OldMarket ? QStringLiteral("完成搜索.共搜索到 0 个符合条件的商品.")
                                        : QStringLiteral("完成搜索,共搜索到 0 个符合条件的商品.")) +
           QLatin1Char('\n') + kHint;
}

QString HarvestAskMessage(int found)
{
    return QStringLiteral("完成搜索,共搜索到 ") + QString::number(found) +
           QStringLiteral(" 个符合条件的商品.是否马上加入下载源?");
}

QString HarvestNoPagesMessage()
{
    return QStringLiteral("没找到符合条件的商品,换个条件或关键词试试吧。");
}

QString HarvestNetworkMessage()
{
    return QStringLiteral("网络通讯错误,请稍候重试.");
}

HarvestRun::HarvestRun(ShopType type, const HarvestAddresses &addresses)
    : m_type(type), m_addresses(addresses)
{
    const bool mall = type == ShopType::Mall || type == ShopType::MallFlagship;
    m_prefix = mall ? addresses.mallItemPageUrl : addresses.itemPageUrl;
    switch (type) {
    case ShopType::NewMarket:
        m_start = QStringLiteral("<a class=\"item-name\" href=\"");
        break;
    case ShopType::MallFlagship:
        m_start = QStringLiteral("href=\"");
        break;
    default:
        m_start = QStringLiteral("<a target=\"_blank\" href=\"");
        break;
    }
    m_start += m_prefix;
}

HarvestStep HarvestRun::read(const QByteArray &raw, const QByteArray &contentType)
{
    if (raw.size() > MaxHarvestPageBytes)
        return {HarvestStep::Network, HarvestNetworkMessage(), {}, 0, 0};
    return readText(DecodeHarvestPage(raw, contentType));
}

HarvestStep HarvestRun::readText(const QString &page)
{
    if (page.size() > MaxHarvestPageBytes)
        return {HarvestStep::Network, HarvestNetworkMessage(), {}, 0, 0};
    switch (m_type) {
    case ShopType::OldMarket:
        return readOld(page);
    case ShopType::MallFlagship:
        return readFlagship(page);
    default:
        return readCommon(page);
    }
}

// Appends the item of every link in the window; the id is the run of digits after the prefix.
int HarvestRun::collect(const QString &window)
{
    int added = 0;
    qsizetype at = window.indexOf(m_start);
    while (at >= 0) {
        qsizetype from = at + m_start.size();
        qsizetype to = from;
        while (to < window.size() && window.at(to) >= QLatin1Char('0') &&
               window.at(to) <= QLatin1Char('9'))
            ++to;
        if (to > from) {
            const QString line = m_prefix + window.mid(from, to - from);
            if (!m_seen.contains(line)) {
                m_seen.insert(line);
                m_lines.append(line);
                ++added;
            }
        }
        at = window.indexOf(m_start, to);
    }
    return added;
}

HarvestStep HarvestRun::finish(int count) const
{
    if (m_lines.isEmpty())
        return {HarvestStep::Zero, HarvestZeroMessage(m_type), {}, 0, 0};
    return {HarvestStep::Ask, HarvestAskMessage(count), {}, 0, 0};
}

namespace {

QString commonWindow(const QString &page)
{
    static const QString open = QStringLiteral("展开或者收缩");
    static const QString ends[] = {QStringLiteral("<form id=\"J_Pagination\""),
                                   QStringLiteral("class=\"J_SearchAsync next\""),
                                   QStringLiteral("<a class=\"disable\">下一页</a>")};
    for (const QString &end : ends) {
        const QStringView w = between(page, open, end);
        if (!w.isEmpty())
            return w.toString();
    }
    return {};
}

QString pageInfoOf(const QString &window)
{
    return between(window, u"<span class=\"page-info\">", u"</span>").toString();
}

} // namespace

HarvestStep HarvestRun::readCommon(const QString &page)
{
    const QString window = commonWindow(page);
    m_pageInfo = pageInfoOf(window);
    if (m_announced == 0) {
        const QString said =
            Trim(between(window, u"共搜索到<span>", u"</span>个符合条件的商品").toString());
        const int announced = said.isEmpty() ? 0 : wholeNumber(said);
        const qsizetype slash = m_pageInfo.indexOf(QLatin1Char('/'));
        const QString pages = slash < 0 ? QString() : Trim(m_pageInfo.mid(slash + 1));
        const int pageCount = pages.isEmpty() ? 1 : wholeNumber(pages);
        if (announced <= 0 || pageCount < 0) {
            m_announced = 0;
            return {HarvestStep::Zero, HarvestZeroMessage(m_type), {}, 0, 0};
        }
        m_announced = announced;
        m_pageCount = pageCount;
        m_page = 1;
    }
    if (!window.contains(m_start)) {
        if (m_page == 1)
            return {HarvestStep::Zero, QLatin1Char('.') + HarvestZeroMessage(m_type), {}, 0, 0};
        return finish(m_announced);
    }
    const int added = collect(window);
    HarvestStep step;
    step.newLines = added;
    step.caption = QStringLiteral("正在搜索中...(") + QString::number(m_lines.size()) +
                   QLatin1Char('/') + QString::number(m_announced) + QStringLiteral(") 页:") +
                   m_pageInfo;
    return advance(step, m_page < m_pageCount && m_lines.size() != m_announced, m_announced);
}

HarvestStep HarvestRun::advance(HarvestStep step, bool morePages, int count)
{
    if (morePages) {
        step.kind = HarvestStep::NextPage;
        step.nextPage = ++m_page;
        return step;
    }
    const HarvestStep end = finish(count);
    step.kind = end.kind;
    step.message = end.message;
    return step;
}

HarvestStep HarvestRun::readFlagship(const QString &page)
{
    const QString window = commonWindow(page);
    m_pageInfo = pageInfoOf(window);
    if (m_pageCount == 0) {
        const QString len = Trim(between(window, u"<b class=\"ui-page-s-len\">", u">").toString());
        const int pages = wholeNumber(Trim(between(len, u"/", u"</b").toString()));
        if (pages <= 0)
            return {HarvestStep::NoPages, HarvestNoPagesMessage(), {}, 0, 0};
        m_pageCount = pages;
        m_page = 1;
    }
    if (!window.contains(m_start))
        return m_page == 1 ? HarvestStep{HarvestStep::Zero, HarvestZeroMessage(m_type), {}, 0, 0}
                           : finish(int(m_lines.size()));
    HarvestStep step;
    step.newLines = collect(window);
    step.caption = QStringLiteral("正在搜索中...(") + QString::number(m_page) + QLatin1Char('/') +
                   QString::number(m_pageCount) + QStringLiteral("页) :") +
                   QString::number(m_lines.size());
    return advance(step, m_page < m_pageCount, int(m_lines.size()));
}

HarvestStep HarvestRun::readOld(const QString &page)
{
    const QString window =
        between(page, u"<span>显示：</span>", u"<div class=\"page-bottom\">").toString();
    if (m_announced == 0) {
        const QString said = Trim(between(window, u"(共 ", u" 个宝贝)").toString());
        const int announced = said.isEmpty() ? 0 : wholeNumber(said);
        if (announced <= 0)
            return {HarvestStep::Zero, HarvestZeroMessage(m_type), {}, 0, 0};
        m_announced = announced;
        m_pageCount = (announced + 19) / 20;
        m_page = 1;
    }
    if (!window.contains(m_start))
        return m_page == 1 ? HarvestStep{HarvestStep::Zero, HarvestZeroMessage(m_type), {}, 0, 0}
                           : finish(m_announced);
    HarvestStep step;
    step.newLines = collect(window);
    step.caption = QStringLiteral("正在搜索中...(") + QString::number(m_lines.size()) +
                   QLatin1Char('/') + QString::number(m_announced) + QLatin1Char(')');
    return advance(step, m_page < m_pageCount, m_announced);
}

} // namespace sp
