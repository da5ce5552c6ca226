/*
 * Encrypts the active session's identity JSON into a text request and turns the reply into a
 * network record, whose changes go to the account row. makeRequest comes first; processResponse
 * then decodes the reply body, leaves the outcome in result and apiStatus, and passes the record
 * to storeInAccount only when it is complete. Both response paths end with signalRequestCompleted,
 * so a listener learns from networkInfo and the statuses whether the read worked.
 */
#include "ZemvoNetworkInfoGetContext.h"

#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoSession.h"
#include "ZemvoStatusStrings.h"

#include <QJsonDocument>

#include <zemvocore/ZemvoCore.h>

ZemvoNetworkInfoGetContext::ZemvoNetworkInfoGetContext(int id)
    : ZemvoRequestContext(ZemvoRequestType::NetworkInfoGet, id)
{
    qRegisterMetaType<ZemvoNetworkInfoGetContext *>("ZemvoNetworkInfoGetContext*");
}

ZemvoHttpRequest *ZemvoNetworkInfoGetContext::makeRequest()
{
    if (!getActiveSession()) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Could not allocate http request.";
        return nullptr;
    }
    const QString identity =
        QString::fromUtf8(QJsonDocument(activeSessionIdentityJson()).toJson(QJsonDocument::Compact));
    const QString text = encryptServerSessionString(identity);
    if (text.isEmpty()) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Can't generate get request string.";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::getNetworkInfoURL(), text);
}

void ZemvoNetworkInfoGetContext::processResponse()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    // These failure values stand when no session is active and the reply is empty or longer than
    // two bytes.
    qint32 status = -6;
    qint32 api = -2;
    std::unique_ptr<ZemvoCore::ZemvoNetworkInfo> info;
    // A body of one or two bytes is a bare status, not a record, so it needs no session to decode.
    // Status 1 then leaves the verdict to api.
    if (!data.isEmpty() && data.size() <= 2) {
        api = statusFromBareReply(data);
        status = 1;
    } else if (session) {
        info.reset(session->getNetworkInfoResult(data, status, api));
    }
    apiStatus = api;
    result = status;
    if (apiStatus != 0) {
        resultText = statusText();
    } else if (result != 1 || !info) {
        resultText = ZemvoStatusStrings::stringForStatus(result);
    } else {
        networkInfo = std::make_unique<ZemvoNetworkRecord>();
        networkInfo->name = info->networkName;
        networkInfo->version = info->networkVersion;
        networkInfo->admins = info->adminEmails;
        if (info->networkImage)
            networkInfo->image = std::make_unique<QImage>(*info->networkImage);
    }
    if (!networkInfo) {
        // A bare reply that decodes to 0 gives result 1 and apiStatus 0 without a record, which
        // would read as success; -2 makes it a failure.
        if (result == 1 && apiStatus == 0)
            result = -2; // no record
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. Error = " + resultText;
    } else {
        storeInAccount();
    }
    emit signalRequestCompleted(this);
}

// Each field is written only when it changed; the row is saved once.
void ZemvoNetworkInfoGetContext::storeInAccount()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    ZemvoCore::ZemvoAccount *account = session ? session->account() : nullptr;
    if (!account) {
        qCWarning(lcNetwork).noquote() << kindName() + ": No current session, cannot store network info.";
        return;
    }
    bool changed = false;
    auto update = [&changed](auto &field, const auto &value) {
        if (field == value)
            return;
        field = value;
        changed = true;
    };
    update(account->networkName, networkInfo->name);
    // The account holds one address, so the first administrator is kept; an empty list clears the
    // stored one.
    update(account->networkAdminEmail, networkInfo->admins.isEmpty() ? QString() : networkInfo->admins.first());
    // A reply without a picture keeps the stored one, and an account on network "0" takes no
    // picture here. The null tests must come before the images are compared through their
    // pointers.
    if (account->networkId != QLatin1String("0") && networkInfo->image
        && (!account->networkImage || *account->networkImage != *networkInfo->image)) {
        account->networkImage = *networkInfo->image;
        changed = true;
    }
    update(account->networkVersion, networkInfo->version);
    if (changed) {
        account->setModified(true);
        account->Save();
    }
    qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
    qCInfo(lcNetwork).noquote() << kindName() + ": Network Name = " + networkInfo->name;
}

bool ZemvoNetworkInfoGetContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
