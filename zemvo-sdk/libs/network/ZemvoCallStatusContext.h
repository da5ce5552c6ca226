#pragma once

#include "ZemvoRequestContext.h"

#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

struct ZemvoCallRecord;

namespace ZemvoCore {
class ZemvoConvo;
}

// Ends the calls a status answer reports as over (the call signalling
// manager). Called on the request worker, before the record is cleared.
class ZemvoInactiveCallHandler
{
public:
    virtual ~ZemvoInactiveCallHandler() = default;
    virtual void endInactiveCall(ZemvoCore::ZemvoConvo *convo, const ZemvoCallRecord &record) = 0;
};

// Asks the server which of the calls shown as running are still active,
// and ends the others here: their records are cleared and the handler ends
// each. Sent to "/api/call/status" when the network calls across networks
// (each call with its domain), else to "/getCallStatus.php".
class ZemvoCallStatusContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    // A conversation's vGroupID -> (the call's group id, its domain).
    using CallMap = QMap<QString, QPair<QString, std::optional<QString>>>;

    explicit ZemvoCallStatusContext(const CallMap &calls, int requestId = 0);

    ZemvoHttpRequest *makeRequest() override;
    bool fillRequestJson(QJsonObject &json) override;
    void processResponse() override;
    bool processResponseJson(QJsonObject &json) override;
    bool processError() override;

    CallMap activeCalls;
    QSet<QString> confirmedGroupIds;
    bool federatedCalling = false;
    ZemvoInactiveCallHandler *handler = nullptr; // not owned
    int inactiveCount = 0;

signals:
    void signalRequestCompleted(ZemvoCallStatusContext *context);

private:
    void confirm(const QJsonObject &meeting);
    void endUnconfirmed(const QString &vGroupID, const QString &groupId);
};
