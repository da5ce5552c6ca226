/*
 * Sends the provider's tokens in a registration request and sorts the reply into an outcome.
 * fillRequestJson writes the tokens and network values, processResponseJson reads the account data
 * and chooses the outcome, and processResponse covers replies that carry no JSON. The outcome is
 * settled before signalRequestCompleted is emitted.
 */
#include "ZemvoOIDCProvisionUserContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"

ZemvoOIDCProvisionUserContext::ZemvoOIDCProvisionUserContext(bool migration_, const QString &accessToken_,
                                                             const QString &refreshToken_, const QString &idToken_,
                                                             const QString &networkIdentifier_,
                                                             const QString &networkToken_)
    : ZemvoRequestContext(ZemvoRequestType::OidcProvisionUser, 0)
    , migration(migration_)
    , accessToken(accessToken_)
    , refreshToken(refreshToken_)
    , idToken(idToken_)
    , networkIdentifier(networkIdentifier_)
    , networkToken(networkToken_)
{
    qRegisterMetaType<ZemvoOIDCProvisionUserContext *>("ZemvoOIDCProvisionUserContext*");
}

ZemvoOIDCProvisionUserContext::~ZemvoOIDCProvisionUserContext()
{
    // The list holds pointers so that fill writes to the members themselves; a list of QString
    // values would hold copies.
    for (QString *secret : {&accessToken, &refreshToken, &idToken, &recoveryDataText})
        secret->fill(QChar(0));
    recoveryData.fill('\0');
}

ZemvoHttpRequest *ZemvoOIDCProvisionUserContext::makeRequest()
{
    return makeRegistrationMultipartRequest(ZemvoAppContext::provisionSSOUserURL());
}

void ZemvoOIDCProvisionUserContext::processResponse()
{
    // An empty reply gets its own status and text here and never reaches the decryption.
    if (data.isEmpty()) {
        apiStatus = -2;
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + statusText()
                                              + ", invalid server response (zero bytes).";
        resultText = statusText() + tr(", invalid server response (zero bytes).");
        outcome = Failed;
    } else if (!processEncryptedReply() && data.size() <= 2) {
        // Only a bare status reply is turned into Failed. A longer reply that was refused keeps
        // Unusable, either from the start or from processResponseJson.
        outcome = Failed;
    }
    emit signalRequestCompleted(this);
}

bool ZemvoOIDCProvisionUserContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoOIDCProvisionUserContext::fillRequestJson(QJsonObject &json)
{
    json.insert(QStringLiteral("access_token"), accessToken);
    json.insert(QStringLiteral("refresh_token"), refreshToken);
    json.insert(QStringLiteral("id_token"), idToken);
    json.insert(QStringLiteral("network_identifier"), networkIdentifier);
    json.insert(QStringLiteral("regtoken"), networkToken);
    return true;
}

bool ZemvoOIDCProvisionUserContext::processResponseJson(QJsonObject &json)
{
    // Going through QVariant accepts the ID as a number or as text: 42 and "42" both give 42. An
    // absent ID gives 0, which counts as none below.
    transactionId = json.value(QStringLiteral("transaction_id")).toVariant().toLongLong();
    username = json.value(QStringLiteral("username")).toString().toLower();
    // The flag is read as a number: 1 gives true, 0 or a missing key false.
    emailSent = json.value(QStringLiteral("emailSent")).toInt() != 0;
    pushDeviceEndpoint = json.value(QStringLiteral("pushDeviceEndpoint")).toString();
    recoveryDataText = json.value(QStringLiteral("recoveryData")).toString();
    showMasterRecoveryKey = json.value(QStringLiteral("showMasterRecoveryKey")).toBool(false);
    // Recovery data in the reply is what marks an account that already exists; it arrives as
    // Base64 and is kept in both forms.
    if (!recoveryDataText.isEmpty()) {
        recoveryData = QByteArray::fromBase64(recoveryDataText.toLatin1());
        outcome = ExistingAccount;
    } else {
        outcome = NewAccount;
    }
    if ((emailSent || transactionId != 0) && !username.isEmpty())
        return true;
    // Overrides the outcome chosen above. With emailSent 0 and transaction ID 0, even a reply with
    // recovery data ends as Unusable; with transaction ID 7 and a user name it would have been
    // accepted.
    outcome = Unusable;
    return false;
}
