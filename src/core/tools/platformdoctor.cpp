#include "core/tools/platformdoctor.h"

#include "core/accounts/sessionstore.h"
#include "core/source/sourcedownloadjob.h"
#include "core/top/topclient.h"

#include <algorithm>
#include <utility>

namespace sp {

namespace {

// Gateway codes of the published error table that refuse the caller, not the call.
constexpr int kMissingSignature = 24;
constexpr int kInvalidSignature = 25;
constexpr int kMissingSession = 26;
constexpr int kInvalidSession = 27;
constexpr int kMissingAppKey = 28;
constexpr int kInvalidAppKey = 29;
constexpr int kInvalidTimestamp = 31;

const QString kSkuNotFound =
    QStringLiteral("isv.item-skus-custom-get-service-error:ITEM_NOT_FOUND");

// The platform's own words of an error answer: code, msg, sub_code, sub_msg.
QString platformText(const TopAnswer &answer)
{
    return QString::number(answer.errorCode) + QLatin1Char(',') + ErrorText(answer.text);
}

QString failureText(const TopFailure &failure)
{
    return QStringLiteral("网络错误: ") + failure.detail;
}

} // namespace

PlatformDoctor::PlatformDoctor(QObject *parent)
    : QObject(parent), m_client(new TopClient(TopJobKind::TargetByTarget, this))
{
    connect(m_client, &TopClient::answered, this, [this](const TopAnswer &answer) {
        const Handler handler = std::exchange(m_pending, {});
        if (handler)
            handler(&answer, nullptr);
    });
    connect(m_client, &TopClient::failed, this, [this](const TopFailure &failure) {
        const Handler handler = std::exchange(m_pending, {});
        if (handler)
            handler(nullptr, &failure);
    });
}

bool PlatformDoctor::allPassed() const
{
    return std::all_of(m_checks.cbegin(), m_checks.cend(),
                       [](const DoctorCheck &c) { return c.ok; });
}

QString PlatformDoctor::lineOf(const DoctorCheck &check)
{
    return (check.ok ? QStringLiteral("✔ ") : QStringLiteral("✗ ")) + check.name +
           QStringLiteral(": ") + check.detail;
}

void PlatformDoctor::add(const QString &name, bool ok, const QString &detail)
{
    m_checks.append({name, ok, detail});
}

void PlatformDoctor::call(const TopRequest &request, Handler handler)
{
    m_pending = std::move(handler);
    m_client->send(request);
}

void PlatformDoctor::start(const Input &input)
{
    m_input = input;
    m_checks.clear();
    m_client->setContext(input.seller);
    // One page of one item: the cheapest call that needs the signature and the session.
    TopRequest onsale(QStringLiteral("taobao.items.onsale.get"), TopRequest::Session::Seller);
    onsale.add(QStringLiteral("fields"), QStringLiteral("num_iid"))
        .add(QStringLiteral("page_size"), QStringLiteral("1"));
    call(onsale, [this](const TopAnswer *a, const TopFailure *f) { onGateway(a, f); });
}

void PlatformDoctor::onGateway(const TopAnswer *answer, const TopFailure *failure)
{
    const QString gateway = QStringLiteral("网关与签名");
    if (failure) {
        add(gateway, false, failureText(*failure));
        emit finished();
        return;
    }
    const int code = answer->isError ? answer->errorCode : 0;
    static const QList<int> refusedCaller{kMissingSignature, kInvalidSignature, kMissingAppKey,
                                          kInvalidAppKey, kInvalidTimestamp};
    if (refusedCaller.contains(code) || (answer->isError && code == 0)) {
        add(gateway, false, code ? platformText(*answer) : answer->text.left(200));
        emit finished();
        return;
    }
    add(gateway, true, QStringLiteral("网关有应答,签名通过"));
    const QString session = QStringLiteral("会话");
    if (code == kMissingSession || code == kInvalidSession) {
        add(session, false, platformText(*answer));
        // The list methods need the session; the supplier's items do not.
        askSourceItems();
        return;
    }
    add(session, true, QStringLiteral("有效至 ") + SessionTimeText(m_input.sessionExpires));
    const QString onsale = QStringLiteral("出售中的宝贝列表 (taobao.items.onsale.get)");
    if (answer->isError)
        add(onsale, false, platformText(*answer));
    else
        add(onsale, true,
            QStringLiteral("有应答, 共 ") +
                answer->reading.list.head.value(QStringLiteral("total_results")) +
                QStringLiteral(" 个宝贝"));
    askWarehouse();
}

void PlatformDoctor::askWarehouse()
{
    TopRequest r(QStringLiteral("taobao.items.inventory.get"), TopRequest::Session::Seller);
    r.add(QStringLiteral("fields"), QStringLiteral("num_iid"))
        .add(QStringLiteral("page_size"), QStringLiteral("1"));
    call(r, [this](const TopAnswer *a, const TopFailure *f) {
        const QString name = QStringLiteral("仓库中的宝贝列表 (taobao.items.inventory.get)");
        if (f)
            add(name, false, failureText(*f));
        else if (a->isError)
            add(name, false, platformText(*a));
        else
            add(name, true,
                QStringLiteral("有应答, 共 ") +
                    a->reading.list.head.value(QStringLiteral("total_results")) +
                    QStringLiteral(" 个宝贝"));
        askSourceItems();
    });
}

void PlatformDoctor::askSourceItems()
{
    const QString name = QStringLiteral("源店铺宝贝 (taobao.items.list.get)");
    const QString codes = QStringLiteral("源店铺商家编码");
    const QStringList ids = m_input.sourceItemIds.mid(0, 20);
    if (ids.isEmpty()) {
        add(name, false, QStringLiteral("没有勾选的源地址, 无法检查"));
        askSkuCode();
        return;
    }
    // The supplier's items are read as the source download reads them: without a session.
    call(SourceDownloadJob::itemsRequest(ids, TopRequest::Session::None),
         [this, name, codes, ids](const TopAnswer *a, const TopFailure *f) {
             if (f || a->isError) {
                 add(name, false, f ? failureText(*f) : platformText(*a));
                 askSkuCode();
                 return;
             }
             const QList<TopItem> &items = a->reading.list.items;
             add(name, !items.isEmpty(),
                 QString::number(items.size()) + QLatin1Char('/') + QString::number(ids.size()) +
                     QStringLiteral(" 个宝贝有应答"));
             if (!items.isEmpty()) {
                 bool shown = false;
                 for (const TopItem &item : items) {
                     shown = shown || item.fields.contains(QStringLiteral("outer_id"));
                     for (const TopFields &sku : item.skus)
                         shown = shown || sku.contains(QStringLiteral("outer_id"));
                 }
                 add(codes, shown,
                     shown ? QStringLiteral("可见") : SourceDownloadJob::noMerchantCodesText());
             }
             askSkuCode();
         });
}

void PlatformDoctor::askSkuCode()
{
    TopRequest r(QStringLiteral("taobao.skus.custom.get"), TopRequest::Session::Seller);
    r.add(QStringLiteral("fields"), QStringLiteral("sku_id,num_iid"))
        .add(QStringLiteral("outer_id"),
             m_input.skuCode.isEmpty() ? QStringLiteral("0") : m_input.skuCode);
    call(r, [this](const TopAnswer *a, const TopFailure *f) {
        const QString name = QStringLiteral("SKU商家编码查询 (taobao.skus.custom.get)");
        if (f)
            add(name, false, failureText(*f));
        else if (a->isError && a->subCode != kSkuNotFound)
            add(name, false, platformText(*a));
        else
            add(name, true,
                a->isError ? QStringLiteral("有应答 (没有找到宝贝)") : QStringLiteral("有应答"));
        priceRights();
    });
}

void PlatformDoctor::priceRights()
{
    // Read from the login's own announcement: asking the platform would take a write.
    const QString name = QStringLiteral("修改价格的短授权");
    const QDateTime end = m_input.priceRightsEnd;
    if (end.isValid() && end > QDateTime::currentDateTimeUtc())
        add(name, true, QStringLiteral("有效至 ") + SessionTimeText(end));
    else
        add(name, false,
            end.isValid() ? QStringLiteral("已于 ") + SessionTimeText(end) +
                                QStringLiteral(" 失效, 请执行\"获取短授权\"")
                          : QStringLiteral("登录时没有获得, 请执行\"获取短授权\""));
    emit finished();
}

} // namespace sp
