#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace sp {

struct AppConfig;

// The address forms a harvest works with: the two item page prefixes and the two shop domains.
struct HarvestAddresses
{
    QString itemPageUrl;     // marketplace item page prefix, the id follows
    QString mallItemPageUrl; // mall item page prefix
    QString marketDomain;
    QString mallDomain;

    static HarvestAddresses fromConfig(const AppConfig &config);
};

// Shop page layouts, the indexes of the shop type box.
enum class ShopType : int {
    Market = 0,      // 普通C店
    OldMarket = 1,   // 旧版C店
    Mall = 2,        // 天猫商城
    NewMarket = 3,   // 普通C店(新版旺铺)
    MallFlagship = 4 // 天猫商城(旺铺)
};
constexpr int ShopTypeCount = 5;

// A typed shop address made usable: trimmed, "http://" put in front when it names no scheme,
// trailing slashes dropped.
QString NormaliseShopAddress(const QString &address);

// Empty when the address fits the shop type, else the warning to show.
QString CheckShopAddress(ShopType type, const QString &address, const HarvestAddresses &a);

// One search request: POST `body` to `url`; `referer` is set only when not empty.
struct HarvestRequest
{
    QString url;
    QByteArray body;
    QByteArray referer;
};

// The request for result page `page` (1 for the first search) of a shop and keyword.
HarvestRequest HarvestRequestFor(ShopType type, const QString &shopAddress, const QString &keyword,
                                 int page);

// A fetched page as text: decoded from the charset the answer or the page declares, GBK when
// it declares none.
QString DecodeHarvestPage(const QByteArray &raw, const QByteArray &contentType = QByteArray());

// Pages above this size are not read: they are nothing a shop search answers.
constexpr qsizetype MaxHarvestPageBytes = 4 * 1024 * 1024;

// The normal form of a typed or pasted item address: the item page prefix (either form) and
// the item id. Taken as written after a prefix (letter case ignored), and as sellers copy
// addresses from the browser: http or https, with or without the scheme, the marketplace's
// item.taobao.com and the mall's detail.tmall.com (or the prefixes' own hosts), the id among
// other parameters (&spm=..., in any order), a trailing #.... Empty when the line names no item.
QString NormalItemAddress(const QString &line, const HarvestAddresses &a);
// The item id of such a line (of its normal form); empty when it names no item.
QString ItemIdOfLine(const QString &line, const HarvestAddresses &a);

// Empty when every non-empty line is an item address, else the warning listing the bad lines.
// An empty text gets the "enter an address" warning.
QString CheckAddressLines(const QString &text, const HarvestAddresses &a);

// Messages of a harvest.
QString HarvestZeroMessage(ShopType type);
QString HarvestAskMessage(int found);
QString HarvestNoPagesMessage();
QString HarvestNetworkMessage();

// What to do after a page was read.
struct HarvestStep
{
    enum Kind {
        NextPage, // wait the pacing, then request nextPage
        Ask,      // done: ask whether to store the lines (message)
        Zero,     // done, nothing found: inform (message)
        NoPages,  // type 4 read no page count: warn (message)
        Network   // the page could not be read at all: the transport failure message
    };
    Kind kind = Zero;
    QString message;
    QString caption; // progress caption after the page
    int nextPage = 0;
    int newLines = 0; // lines this page added
};

// One harvest run over a shop's result pages: feed it each fetched page in turn. It keeps the
// collected lines (one item address each, no repeats) and the paging state.
class HarvestRun final
{
public:
    HarvestRun(ShopType type, const HarvestAddresses &addresses);

    ShopType type() const { return m_type; }
    int currentPage() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int announced() const { return m_announced; }
    const QStringList &lines() const { return m_lines; }

    HarvestStep read(const QByteArray &raw, const QByteArray &contentType = QByteArray());
    HarvestStep readText(const QString &page);

private:
    int collect(const QString &window);
    HarvestStep finish(int count) const;
    // The page read into `step`: on to the next page, or the run's end with `count` lines.
    HarvestStep advance(HarvestStep step, bool morePages, int count);
    HarvestStep readCommon(const QString &page);
    HarvestStep readFlagship(const QString &page);
    HarvestStep readOld(const QString &page);

    ShopType m_type;
    HarvestAddresses m_addresses;
    QString m_start;  // start marker of a link
    QString m_prefix; // stored in front of an id
    int m_announced = 0;
    int m_pageCount = 0;
    int m_page = 0;
    QString m_pageInfo;
    QStringList m_lines;
    QSet<QString> m_seen;
};

} // namespace sp
