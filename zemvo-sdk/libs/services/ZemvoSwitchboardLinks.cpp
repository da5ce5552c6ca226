#include "ZemvoSwitchboardLinks.h"

#include "ZemvoProcessValues.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoConvo.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoInbox.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

namespace {

// A sender the store does not know yet is known to the channel only by its
// server ID hash: it gets a row under the local key of that hash, which the
// sender validation then fills with its keys and devices.
ZemvoCore::ZemvoUser *resolveStoredSender(const QString &serverIdHash, bool *created)
{
    *created = false;
    const QString key = ZemvoSessionSeal::localUserHash(serverIdHash);
    if (key.isEmpty())
        return nullptr;
    if (ZemvoCore::ZemvoUser *known = ZemvoCore::findUser(key))
        return known;
    if (ZemvoCore::ZemvoUser *known = ZemvoCore::getUserWithServerIDHash(serverIdHash))
        return known;
    const QByteArray sealedHash =
        ZemvoSessionSeal::sealString(ZemvoCore::ZemvoUser::sealSite(key, ZemvoDBNames::User::UserIDSec), serverIdHash);
    if (sealedHash.isEmpty())
        return nullptr;
    ZemvoCore::ZemvoUserFields fields;
    fields.userIDHash = key;
    fields.secureUserID = sealedHash;
    fields.stampTimeFound = true;
    ZemvoCore::ZemvoUser *user = ZemvoCore::getOrCreateUser(fields);
    *created = user != nullptr;
    return user;
}

// The sender's device is unknown, or a room keeps another signing key for
// the sender than the sender's current one (unless that change is already
// known).
bool storedSenderNeedsValidation(ZemvoCore::ZemvoInbox *inbox, bool *keyChanged)
{
    *keyChanged = false;
    ZemvoCore::ZemvoUser *user = inbox->senderUser;
    if (!user)
        return false;
    const bool unknownApp = user->getApp(inbox->senderAppID) == nullptr;
    if (user->Verified != ZemvoCore::ZemvoUser::StateKeyChanged) {
        ZemvoCore::ZemvoConvo *convo = inbox->getConvo();
        if (!convo)
            convo = ZemvoCore::getConvoWithVGroupID(inbox->vGroupID);
        if (convo && convo->convoType == ZemvoCore::ZemvoConvo::Room) {
            const ZemvoMemberKeyEntry *entry = convo->getMemberSigningKeyEntry(user);
            *keyChanged = entry && entry->signingKey != user->signingKey;
        }
    }
    return unknownApp || *keyChanged;
}

// The stored outbox row with that client number takes the confirmation: a
// success marks it sent, a failure marks it failed with an upload error.
// Nothing else changes, whatever kind of message it is.
bool confirmStoredOutbox(quint64 clientMsn, const QString &messageId, quint64 timestampMicros, int status,
                         const QString &detail)
{
    const QString vGroupID = ZemvoDBAdapter::getVGroupIDForClientMSN(clientMsn);
    ZemvoCore::ZemvoConvo *convo = vGroupID.isEmpty() ? nullptr : ZemvoCore::getConvoWithVGroupID(vGroupID);
    ZemvoCore::ZemvoMessage *outbox = convo ? convo->getMessageWithClientMSN(qint64(clientMsn)) : nullptr;
    if (!outbox)
        return false;
    const bool room = outbox->vGroupID.startsWith(QLatin1Char('S')) || outbox->vGroupID.startsWith(QLatin1Char('G'));
    outbox->applyServerIdAndTime(messageId.isEmpty() ? outbox->getMsgID() : messageId, qint64(timestampMicros));
    const int wanted = status == 0 ? ZemvoCore::MsgState_Sent : ZemvoCore::MsgState_Failed;
    if (outbox->state != wanted) {
        outbox->state = wanted;
        outbox->setModified(true);
        outbox->notifyChanged();
    }
    outbox->removeUploadErrors(!room);
    if (status != 0)
        outbox->addGeneralUploadError(detail, ZemvoAPICodeStrings::stringForCode(status, QString()));
    else
        outbox->Save();
    return true;
}

} // namespace

ZemvoSwitchboardLinks ZemvoSwitchboardLinks::defaults()
{
    ZemvoSwitchboardLinks links;
    links.resolveSender = &resolveStoredSender;
    links.confirmOutbox = &confirmStoredOutbox;
    links.senderNeedsValidation = &storedSenderNeedsValidation;
    links.mockMode = ZemvoProcessValues::instance().runtimeMode == ZemvoRuntimeModeMockServer;
    return links;
}
