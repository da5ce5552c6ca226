#pragma once

#include "ZemvoRequestContext.h"

#include <QStringList>

namespace ZemvoCore {
class ZemvoConvo;
}

// Asks the server to start a call in a conversation; the answer names the
// call (its event id), the conference hub's addresses and, for a call that
// crosses networks, its domain and certificates. Sent to "/api/call/start"
// when the network calls across networks, else to "/initCall.php".
class ZemvoInitCallContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoInitCallContext(ZemvoCore::ZemvoConvo *convo, const QStringList &participants, bool isBroadcast,
                         bool useCallApi, int requestId = 0);

    ZemvoHttpRequest *makeRequest() override;
    bool fillRequestJson(QJsonObject &json) override;
    void processResponse() override;
    bool processError() override;
    // Success: no core error and no server error.
    bool succeeded() const { return result == 1 && apiStatus == 0; }

    // ---- the answer ----
    bool isFederated = false;
    QString domain;
    bool hasDomain = false;
    QStringList certificates;
    QString eventId;
    QString roomUri;
    QString roomUriIpv6;

    // ---- the request ----
    ZemvoCore::ZemvoConvo *convo = nullptr; // not owned
    QStringList participants;               // server ID hashes, the self user's last
    bool isBroadcast = false;
    bool useCallApi = false;

signals:
    void signalRequestCompleted(ZemvoInitCallContext *context);

private:
    void takeAnswer(const QVariantMap &answer);
};
