/*
 * Adds or removes an external id on the server and then brings the device manager's list of links
 * into line. checkPreconditions() turns away requests that cannot succeed, makeRequest() builds
 * the text for the chosen direction, and processResponse() changes the local list only after the
 * server has accepted. The status of building and of reading is also left with the device manager.
 */
#include "ZemvoLinkExternalIDContext.h"

#include "ZemvoAccountCalls.h"
#include "ZemvoAddressChecks.h"
#include "ZemvoAppContext.h"
#include "ZemvoDeviceMan.h"
#include "ZemvoNetworkLog.h"

using ZemvoCore::ZemvoAccountCalls;
using ZemvoCore::ZemvoDeviceMan;

ZemvoLinkExternalIDContext::ZemvoLinkExternalIDContext(int type, const QString &id, bool removeLink, int requestIdValue)
    : ZemvoRequestContext(ZemvoRequestType::LinkExternalId, requestIdValue)
    , idType(type)
    , externalId(id)
    , remove(removeLink)
{
    qRegisterMetaType<ZemvoLinkExternalIDContext *>("ZemvoLinkExternalIDContext*");
}

// A removal needs the stored link; a new e-mail link a valid address.
// Neither refusal reaches the network.
bool ZemvoLinkExternalIDContext::checkPreconditions()
{
    // The false only looks the link up; processResponse() passes true once the server has
    // confirmed a removal.
    const bool stored = ZemvoDeviceMan::instance().findExternalId(idType, externalId, false).has_value();
    if (remove && !stored) {
        resultText = tr("Link already removed.");
        return false;
    }
    // Only e-mail addresses are checked here; a phone number goes through as it is.
    if (!remove && idType == 1 && !isValidEmailAddress(externalId)) {
        resultText = tr("Email failed validation.");
        return false;
    }
    return true;
}

ZemvoHttpRequest *ZemvoLinkExternalIDContext::makeRequest()
{
    if (!requireActiveSession())
        return nullptr;
    QString text;
    // Starts at 0, not 1, so a link that has vanished since the precondition check falls into the
    // failure branch below.
    qint32 status = 0;
    if (remove) {
        // The link may have gone meanwhile: then there is nothing to send.
        const auto entry = ZemvoDeviceMan::instance().findExternalId(idType, externalId, false);
        if (entry)
            text = ZemvoAccountCalls::idConnectString(entry->text, entry->kind, 1, status);
    } else {
        // The third argument is the direction: 0 adds a link, 1 above removes one.
        text = ZemvoAccountCalls::idConnectString(externalId, idType, 0, status);
    }
    // Recorded before the test, so the manager holds the status of a failed build too.
    ZemvoDeviceMan::instance().setLastStatus(status);
    if (status != 1) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, Failed to make key for ID Connection.";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::linkExternalIDURL(), text);
}

void ZemvoLinkExternalIDContext::processResponse()
{
    qint32 status = 1;
    apiStatus = readCoreAnswer(&ZemvoAccountCalls::idConnectResult, status);
    ZemvoDeviceMan &links = ZemvoDeviceMan::instance();
    links.setLastStatus(status);
    // On a server error the stored links stay as they were, and resultText carries the reason.
    if (apiStatus != 0) {
        resultText = statusText();
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. Error = " + resultText;
    } else {
        qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
        if (remove)
            links.findExternalId(idType, externalId, true);
        else
            links.addExternalId(idType, externalId);
    }
    emit signalRequestCompleted(this);
}

bool ZemvoLinkExternalIDContext::processError()
{
    // No answer was read, so the stored links are left alone.
    emit signalRequestCompleted(this);
    return true;
}
