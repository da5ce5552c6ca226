/*
 * Asks for the invitations with a session string and unpacks the reply into one ZemvoNetworkRecord
 * per entry, in the order numberedEntries returns them. The list and the statuses are complete
 * before signalRequestCompleted goes out, so a listener can read them at once.
 */
#include "ZemvoNetworkInvitesGetContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoSession.h"
#include "ZemvoSessionDocument.h"

ZemvoNetworkInvitesGetContext::ZemvoNetworkInvitesGetContext(int id)
    : ZemvoRequestContext(ZemvoRequestType::NetworkInvitesGet, id)
{
    qRegisterMetaType<ZemvoNetworkInvitesGetContext *>("ZemvoNetworkInvitesGetContext*");
}

ZemvoHttpRequest *ZemvoNetworkInvitesGetContext::makeRequest()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    // The session pointer is tested here because it is dereferenced below to build the string.
    if (!session || !requireActiveSession())
        return nullptr;
    return makeSessionTextRequest(ZemvoAppContext::getNetworkInvitesURL(), session->getNetworkInvitesString());
}

void ZemvoNetworkInvitesGetContext::processResponse()
{
    qint32 state = 1;
    qint32 code = -2;
    const QList<QVariantHash> document = ZemvoSessionDocument::numberedEntries(data, state, code);
    result = state;
    apiStatus = code;
    for (const QVariantHash &entry : document) {
        auto invite = std::make_unique<ZemvoNetworkRecord>();
        invite->networkId = entry.value(QStringLiteral("network")).toString();
        invite->name = entry.value(QStringLiteral("name")).toString();
        // Read as unsigned but kept in a signed field: 4294967295 is stored as -1, and a missing
        // value as 0.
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
