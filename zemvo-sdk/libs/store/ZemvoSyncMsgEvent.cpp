#include "ZemvoSyncMsgEvent.h"

#include "ZemvoApp.h"
#include "ZemvoInbox.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include "MessageBody.pb.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreMessages.h>

#include <limits>

namespace ZemvoCore {

namespace {

constexpr int minimumReferenceLength = 32;

} // namespace

SyncMsgEvent SyncMsgEvent::fromMessage(ZemvoMessage *message, const QByteArray &idStateKey, int ctlMsgType)
{
    SyncMsgEvent event;
    if (!message)
        return event;
    event.vGroupID = message->vGroupID;
    event.msgID = message->getMsgID();
    event.msgKey = message->bodyKey;
    event.senderUserIDHash = message->getSenderServerIDHash();
    // The device as the server names it: another device turns it into its
    // own alias when it fetches the message again.
    ZemvoApp *app = message->getSenderApp();
    event.senderAppIDHash = app && !app->appID.isEmpty() ? app->appID : message->senderAppID;
    event.msgType = message->type;
    event.ctlMsgType = ctlMsgType;
    event.timestamp = message->timestamp;
    event.idStateKey = idStateKey;
    event.message = message;
    return event;
}

SyncMsgEvent SyncMsgEvent::fromResponseEntry(const MessageBody_Control_StateRecoveryResponse_MsgInfo &info,
                                             const QString &vGroupID, const QByteArray &idStateKey)
{
    SyncMsgEvent event;
    event.vGroupID = vGroupID;
    event.msgID = QString::fromStdString(info.msgid());
    event.msgKey = QByteArray::fromStdString(info.key());
    event.senderUserIDHash = QString::fromStdString(info.senderuser());
    event.senderAppIDHash = QString::fromStdString(info.senderapp());
    event.msgType = int(info.type());
    // A peer's time beyond 64 bits is no time (-1), so the event is invalid.
    event.timestamp = info.timestamp() <= quint64(std::numeric_limits<qint64>::max()) ? qint64(info.timestamp()) : -1;
    event.idStateKey = idStateKey;
    return event;
}

void SyncMsgEvent::writeResponseEntry(MessageBody_Control_StateRecoveryResponse_MsgInfo &info) const
{
    info.set_msgid(msgID.toStdString());
    info.set_senderapp(senderAppIDHash.toStdString());
    info.set_senderuser(senderUserIDHash.toStdString());
    info.set_timestamp(timestamp > 0 ? quint64(timestamp) : 0);
    info.set_type(quint32(msgType));
    info.set_key(msgKey.toStdString());
}

bool SyncMsgEvent::isValidSyncEvent() const
{
    return isRoomStateControlType(msgType) && msgID.size() >= minimumReferenceLength
           && msgKey.size() >= minimumReferenceLength && senderUserIDHash.size() >= minimumReferenceLength
           && senderAppIDHash.size() >= minimumReferenceLength && timestamp > 0;
}

ZemvoInbox *SyncMsgEvent::createInboxFromEvent(const QString &forVGroupID) const
{
    CFStringRef group = cfStringFromQString(forVGroupID);
    CFStringRef id = cfStringFromQString(msgID);
    CFStringRef typeText = cfStringFromQString(QString::number(msgType));
    CFDataRef key = cfDataFromByteArray(msgKey);
    CFStringRef user = cfStringFromQString(senderUserIDHash);
    CFStringRef app = cfStringFromQString(senderAppIDHash);
    CFNumberRef time = numberFromLong(long(timestamp));
    ZemvoInboxMetaStorage *meta =
        zemvoMessageCreateFromTITF(getActiveSession(), group, id, typeText, key, user, app, time);
    for (CFTypeRef value : {CFTypeRef(group), CFTypeRef(id), CFTypeRef(typeText), CFTypeRef(key), CFTypeRef(user),
                            CFTypeRef(app), CFTypeRef(time)}) {
        if (value)
            CFRelease(value);
    }
    if (!meta)
        return nullptr;
    // The sender as the store knows it: a user stored before under another
    // key is still found by its server ID hash.
    const QString alias = qStringFromCFString(meta->senderUserID, false);
    const QString appID = qStringFromCFString(meta->senderAppID, false);
    ZemvoUser *sender = senderUserIDHash.isEmpty() ? nullptr : getUserWithServerIDHash(senderUserIDHash);
    if (!sender && !alias.isEmpty())
        sender = findUser(alias);
    auto *inbox = new ZemvoInbox(0, false, qStringFromCFString(meta->msgID, false),
                                 qStringFromCFString(meta->vGroupID, false),
                                 qStringFromCFString(meta->type, false).toInt(), 0, qint64(intFromNumber(meta->timestamp)),
                                 int(intFromNumber(meta->usec)), appID, sender ? sender->userIDHash : alias, 0, nullptr);
    freeInboxMetaStorage(&meta);
    inbox->senderUser = sender;
    inbox->senderApp = sender && !appID.isEmpty() ? sender->getApp(appID) : nullptr;
    return inbox;
}

} // namespace ZemvoCore
