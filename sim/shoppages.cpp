#include "shoppages.h"

#include "gbk.h"
#include "topxml.h"

namespace sp::sim {

namespace {

PageReply gbkPage(const QString &title, const QString &body, int status = 200)
{
    PageReply r;
    r.status = status;
    r.contentType = "text/html; charset=GBK";
    r.body =
        Gbk::encode(QStringLiteral("<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" "
                                   "content=\"text/html; charset=gbk\"><title>") +
                    title + QStringLiteral("</title></head>\n<body>\n") + body +
                    QStringLiteral("\n</body></html>\n"));
    return r;
}

QString link(int layout, const Item &it, const QString &base, bool bare)
{
    const QString id = QString::number(it.numIid);
    if (bare && layout != 1 && layout != 3) {
        // Some shops end the address with the id: nothing follows it up to the quote (layouts 1
        // and 3 always do).
        const QString to = base +
                           (layout == 2 || layout == 4 ? QStringLiteral("/mall/item.htm?id=")
                                                       : QStringLiteral("/item.htm?id=")) +
                           id;
        const QString title = TopXml::escape(it.title);
        if (layout == 4)
            return QStringLiteral("<div class=\"product\"><a class=\"productImg\" href=\"") + to +
                   QStringLiteral("\" target=\"_blank\">") + title + QStringLiteral("</a></div>\n");
        return QStringLiteral("<dl class=\"item\"><dt><a target=\"_blank\" href=\"") + to +
               QStringLiteral("\">") + title + QStringLiteral("</a></dt></dl>\n");
    }
    const QString market = base + QStringLiteral("/item.htm?id=") + id;
    const QString mall = base + QStringLiteral("/mall/item.htm?id=") + id;
    const QString title = TopXml::escape(it.title);
    switch (layout) {
    case 1:
        return QStringLiteral("<li class=\"item\"><a target=\"_blank\" href=\"") + market +
               QStringLiteral("\">") + title + QStringLiteral("</a><em>") + it.price +
               QStringLiteral("</em></li>\n");
    case 2:
        return QStringLiteral("<dl class=\"item\"><dt><a target=\"_blank\" href=\"") + mall +
               QStringLiteral("&rn=3f1c\">") + title + QStringLiteral("</a></dt><dd>") + it.price +
               QStringLiteral("</dd></dl>\n");
    case 3:
        return QStringLiteral(
                   "<dl class=\"item\"><dd class=\"detail\"><a class=\"item-name\" href=\"") +
               market + QStringLiteral("\" target=\"_blank\">") + title +
               QStringLiteral("</a></dd></dl>\n");
    case 4:
        return QStringLiteral("<div class=\"product\"><a class=\"productImg\" href=\"") + mall +
               QStringLiteral("&rn=8d2a&abbucket=1\" target=\"_blank\">") + title +
               QStringLiteral("</a></div>\n");
    default:
        return QStringLiteral("<dl class=\"item\"><dt><a target=\"_blank\" href=\"") + market +
               QStringLiteral("&spm=a1z10.3\">") + title + QStringLiteral("</a></dt></dl>\n");
    }
}

} // namespace

ShopPages::ShopPages(World &world) : m_world(world) {}

int ShopPages::pageSize(int layout)
{
    // The old layout lists 20 items a page; the others 24 (grid) and 30 (mall list).
    switch (layout) {
    case 1:
        return 20;
    case 4:
        return 30;
    default:
        return 24;
    }
}

PageReply ShopPages::search(const QString &host, const FormData::RawPairs &params,
                            const QString &base)
{
    Shop *shop = m_world.shopOfHost(host);
    if (!shop)
        return gbkPage(QStringLiteral("店铺不存在"), QStringLiteral("<p>您访问的店铺不存在</p>"),
                       404);
    const int layout = shop->layout;
    // Each layout names its keyword and page number differently.
    QString keyword =
        Gbk::decode(FormData::value(params, layout == 1 ? "searchWord" : "keyword")).trimmed();
    if (layout == 1 && keyword == u"null")
        keyword.clear();
    const QByteArray pageParam = layout == 1 || layout == 0 || layout == 2 ? "pageNum" : "pageNo";
    const int page = qMax(1, FormData::value(params, pageParam).toInt());

    const QStringList words = keyword.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<const Item *> hits;
    for (const Item &it : shop->items) {
        if (it.approveStatus != u"onsale")
            continue;
        bool all = true;
        for (const QString &w : words)
            all = all && it.title.contains(w, Qt::CaseInsensitive);
        if (all)
            hits.append(&it);
    }
    const SearchOptions &opt = shop->search;
    const int size = pageSize(layout);
    const int realPages = int((hits.size() + size - 1) / size);
    // A shop may state a count other than what it lists; the page count follows the statement.
    const int announced = opt.announced >= 0 ? opt.announced : int(hits.size());
    const int pages = (announced + size - 1) / size;
    QString list;
    // Pinned items head every page, whatever the keyword and the page number.
    for (const qint64 id : opt.pinned)
        for (const Item &it : shop->items)
            if (it.numIid == id)
                list += link(layout, it, base, opt.bareLinks);
    int shown = page;
    if (page > realPages)
        shown = opt.pastEnd == u"last" ? realPages : opt.pastEnd == u"first" ? 1 : 0;
    if (shown >= 1)
        for (int i = (shown - 1) * size; i < qMin<int>(int(hits.size()), shown * size); ++i)
            list += link(layout, *hits.at(i), base, opt.bareLinks);
    const QString title = TopXml::escape(shop->nick) + QStringLiteral(" - 店内搜索");
    const QString n = QString::number(announced);
    const QString pageInfo = QString::number(page) + QLatin1Char('/') + QString::number(pages);

    if (layout == 1) {
        return gbkPage(
            title,
            QStringLiteral("<div class=\"search-bar\"><span>显示：</span><a>列表</a>"
                           "<span class=\"count\">(共 ") +
                n + QStringLiteral(" 个宝贝)</span>\n<ul class=\"list\">\n") + list +
                QStringLiteral(
                    "</ul>\n</div><div class=\"page-bottom\"><a href=\"#\">下一页</a></div>"));
    }
    QString body = QStringLiteral(
        "<div class=\"shop-search\"><a class=\"J_TFold\" href=\"#\">展开或者收缩</a>\n");
    if (layout == 4)
        body += QStringLiteral("<div class=\"ui-page-s\"><b class=\"ui-page-s-len\">") +
                (pages == 0 ? QStringLiteral("0/0") : pageInfo) + QStringLiteral("</b></div>\n");
    else
        body += QStringLiteral("<p class=\"search-result\">共搜索到<span> ") + n +
                QStringLiteral(" </span>个符合条件的商品</p>\n");
    body += QStringLiteral("<div class=\"pagination\"><span class=\"page-info\">") + pageInfo +
            QStringLiteral("</span></div>\n<div class=\"item-list\">\n") + list +
            QStringLiteral("</div>\n");
    if (layout == 3)
        body += QStringLiteral("<a class=\"J_SearchAsync next\" href=\"#\">下一页</a>");
    else {
        if (page >= pages)
            body += QStringLiteral("<a class=\"disable\">下一页</a>");
        body += QStringLiteral(
            "<form id=\"J_Pagination\" action=\"search.htm\" method=\"post\"></form>");
    }
    return gbkPage(title, body + QStringLiteral("</div>"));
}

PageReply ShopPages::itemPage(const QString &idText, bool mall, const QString &base)
{
    const Item *it = m_world.item(idText.toLongLong());
    if (!it)
        return gbkPage(QStringLiteral("宝贝不存在"),
                       QStringLiteral("<p>很抱歉，您查看的宝贝不存在，可能已下架或者被转移。</p>"),
                       404);
    QString shopLink;
    for (const Shop &s : m_world.shops)
        if (s.nick == it->nick)
            shopLink = base + QStringLiteral("/shop/") + s.host;
    QString skus;
    for (const Sku &s : it->skus)
        skus += QStringLiteral("<li>") + TopXml::escape(s.propertiesName) +
                QStringLiteral(" 库存:") + QString::number(s.quantity) + QStringLiteral("</li>");
    return gbkPage(
        TopXml::escape(it->title) + (mall ? QStringLiteral("-天猫") : QStringLiteral("-淘宝网")),
        QStringLiteral("<h1 id=\"J_Title\">") + TopXml::escape(it->title) +
            QStringLiteral("</h1><p>价格: <em id=\"J_Price\">") + it->price +
            QStringLiteral("</em></p><p>库存: <span id=\"J_Stock\">") + QString::number(it->num) +
            QStringLiteral("</span></p><ul>") + skus + QStringLiteral("</ul><a href=\"") +
            shopLink + QStringLiteral("\">") + TopXml::escape(it->nick) + QStringLiteral("</a>"));
}

} // namespace sp::sim
