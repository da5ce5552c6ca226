#include "ZemvoNetworkInvitesGetContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoSession.h"

ZemvoNetworkInvitesGetContext::ZemvoNetworkInvitesGetContext(int id)
    : ZemvoRequestContext(ZemvoRequestType::NetworkInvitesGet, id)
{
    qRegisterMetaType<ZemvoNetworkInvitesGetContext *>("ZemvoNetworkInvitesGetContext*");
}

ZemvoHttpRequest *ZemvoNetworkInvitesGetContext::makeRequest()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session || !requireActiveSession())
        return nullptr;
    return makeSessionTextRequest(ZemvoAppContext::getNetworkInvitesURL(), session->getNetworkInvitesString());
}

// The document's entries are keyed "0", "1", …; an answer that does not open
// leaves the list empty with API status -2.
void ZemvoNetworkInvitesGetContext::processResponse()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    qint32 state = 1;
    qint32 code = -2;
    const QVariantHash document = session ? session->decryptServerSessionHash(data, state, code) : QVariantHash();
    result = state;
    apiStatus = code;
    for (int i = 0; i < document.size(); ++i) {
        const QVariantHash entry = document.value(QString::number(i)).toHash();
        auto invite = std::make_unique<ZemvoNetworkRecord>();
        invite->networkId = entry.value(QStringLiteral("network")).toString();
        invite->name = entry.value(QStringLiteral("name")).toString();
        invite->version = qint32(entry.value(QStringLiteral("modified")).toUInt());
        for (const QVariant &admin : entry.value(QStringLiteral("admins")).toList())
            invite->admins.append(admin.toString());
        invites.push_back(std::move(invite));
    }
    takeCoreStatus(result);
    emit signalRequestCompleted(this);
}

bool ZemvoNetworkInvitesGetContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
