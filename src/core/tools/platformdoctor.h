#pragma once

#include "core/top/topanswer.h"
#include "core/top/topcontext.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace sp {

class TopClient;

// One finding of the doctor: what was checked, whether it holds, and what the platform said.
struct DoctorCheck
{
    QString name;
    bool ok = false;
    QString detail; // the platform's own error text for a failure
};

// Tells, before the first real run, what the live platform answers for one account: the
// gateway and the signature, the session, the on-sale and warehouse lists, the supplier's items
// through the item list method and whether their merchant codes are visible, the SKU code
// look-up and the price rights. It only reads: no call of it changes a shop.
class PlatformDoctor final : public QObject
{
    Q_OBJECT

public:
    struct Input
    {
        TopContext seller;         // gateway, application and the account's session
        QDateTime sessionExpires;  // as stored with the session (UTC)
        QDateTime priceRightsEnd;  // as stored; invalid when the login announced none
        QStringList sourceItemIds; // ticked source addresses, at most 20 are asked
        QString skuCode;           // a SKU merchant code to look up; any text will do
    };

    explicit PlatformDoctor(QObject *parent = nullptr);

    // Runs the checks one call at a time; finished() follows the last.
    void start(const Input &input);
    const QList<DoctorCheck> &checks() const { return m_checks; }
    bool allPassed() const;

    // The line of one check: ✔ or ✗, its name and what was found.
    static QString lineOf(const DoctorCheck &check);

signals:
    void finished();

private:
    using Handler = std::function<void(const TopAnswer *answer, const TopFailure *failure)>;
    void call(const TopRequest &request, Handler handler);
    void add(const QString &name, bool ok, const QString &detail);
    void onGateway(const TopAnswer *answer, const TopFailure *failure);
    void askWarehouse();
    void askSourceItems();
    void askSkuCode();
    void priceRights();

    TopClient *m_client;
    Input m_input;
    Handler m_pending;
    QList<DoctorCheck> m_checks;
};

} // namespace sp
