// Reads one large shop search page (GBK, a few hundred kilobytes, 60 item links among filler
// text) the way a harvest does, over and over, and prints the time per page. A page is read
// between two requests of a paced run: it should take at most 5 ms.
//
//   bench_harvestpage [KILOBYTES=400] [ROUNDS=200]
#include "core/source/harvestpage.h"
#include "core/codec/gbk.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstdlib>

using namespace sp;

int main(int argc, char **argv)
{
    const int kilobytes = argc > 1 ? std::atoi(argv[1]) : 400;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
    const HarvestAddresses a{QStringLiteral("http://127.0.0.1/item.htm?id="),
                             QStringLiteral("http://127.0.0.1/mall/item.htm?id="),
                             QStringLiteral("taobao.com"), QStringLiteral("tmall.com")};

    const QString filler = QStringLiteral(
        "<div class=\"item\"><img src=\"/img/a.jpg\"/><span>纯棉短袖T恤 夏季新款 男女同款</span>"
        "<a href=\"/other?x=1\">店铺首页</a></div>\n");
    QString links;
    for (int i = 0; i < 60; ++i)
        links += QStringLiteral("<a target=\"_blank\" href=\"") + a.itemPageUrl +
                 QString::number(3000000 + i) + QStringLiteral("&spm=a1z10\">宝贝</a>") + filler;
    QString head = QStringLiteral("<html><head><title>店铺搜索</title></head><body>");
    while (Gbk::encode(head).size() < kilobytes * 512)
        head += filler;
    QString tail;
    while (Gbk::encode(tail).size() < kilobytes * 512)
        tail += filler;
    const QString page =
        head + QStringLiteral("<div>展开或者收缩</div>共搜索到<span> 600 ") +
        QStringLiteral("</span>个符合条件的商品<span class=\"page-info\">1/10</span>") + links +
        QStringLiteral("<form id=\"J_Pagination\"></form>") + tail +
        QStringLiteral("</body></html>");
    const QByteArray raw = Gbk::encode(page);

    QElapsedTimer timer;
    timer.start();
    qsizetype found = 0;
    for (int r = 0; r < rounds; ++r) {
        HarvestRun run(ShopType::Market, a);
        const HarvestStep step = run.read(raw, "text/html; charset=GBK");
        if (step.kind != HarvestStep::NextPage)
            return std::fprintf(stderr, "the page was not read as a result page\n"), 1;
        found += run.lines().size();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / rounds;
    std::printf("page of %lld KB, %lld links: %.3f ms per page read (goal: at most 5 ms) %s\n",
                static_cast<long long>(raw.size() / 1024), static_cast<long long>(found / rounds),
                ms, ms <= 5.0 ? "ok" : "TOO SLOW");
    return 0;
}
