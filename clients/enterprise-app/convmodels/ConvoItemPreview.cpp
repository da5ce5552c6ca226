// The conversation list's preview line: the newest message or call of the
// conversation as one line of text, with its time and sender.
#include "ConvoItem.h"

#include "ConvoModel.h"
#include "DString.h"
#include "MessageItem.h"
#include "MessageModel.h"

#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QDateTime>
#include <QDebug>

using ZemvoCore::ZemvoMessage;

namespace {

// A missing user gives an empty name, so the call lines can pass one in unchecked.
QString displayName(ZemvoCore::ZemvoUser *user)
{
    return user ? user->getDisplayName(true) : QString();
}

} // namespace

// Takes the newest item the message model offers for the current autoUnlock setting and turns it
// into either a text line or a call line, never both. With notify the line is rebuilt even for the
// same item, and the list row is refreshed at the end.
void ConvoItem::refreshPreview(bool notify)
{
    // Cleared on each run, because only an ongoing call sets it again in callPreview.
    previewCallId.clear();
    const bool unlock = autoUnlock();
    QPointer<MessageItem> item = messageModel ? messageModel->latestPreviewItem(unlock) : nullptr;
    bool refreshed = false;
    if (item) {
        ZemvoMessage *message = item->getMessage();
        if (!message) {
            previewItem = item;
            return;
        }
        const int msgClass = ZemvoCore::getMsgClass(message->type);
        // A quiet refresh for the item already shown has nothing to do, except for calls: a call's
        // joinable state can change while the item stays the same.
        if (item == previewItem && !notify && msgClass != ZemvoCore::MsgClass_Call) {
            previewItem = item;
            return;
        }
        // True when the last preview was unread and this item is read; previewRead must be
        // compared before it is overwritten.
        const bool lastUpdated = !previewRead && item->isRead();
        previewRead = item->isRead();
        QString text;
        QString callLine;
        bool withSpans = false;
        bool produced = false;
        bool isCallLine = false;
        // The two unread cases come before the type cases, so that the content stays out of the
        // list: here only the sender is told, and without autoUnlock not even that, also for a
        // call.
        if (!item->isRead() && message->bor > 0 && unlock) {
            text = senderPrefix(message, true) + tr("Sent a message");
            produced = true;
        } else if (!item->isRead() && !unlock) {
            text = tr("You have a new message");
            produced = true;
        } else if (msgClass == ZemvoCore::MsgClass_Call) {
            if (item->callKind() < 0) {
                qDebug() << "msg error";
                return;
            }
            isCallLine = callPreview(item, message, callLine);
        } else {
            produced = contentPreview(item, message, text, withSpans);
        }
        if (produced) {
            DString line = DString::fromPlainText(text);
            // For a text message the line so far is just the sender prefix, and the item's source
            // text supplies the rest; a file share gets it after "Sent a file" and the like.
            if (withSpans)
                line = DString::joined(line, item->previewSourceText());
            previewMsg = QVariant::fromValue(line);
            // The low 32 bits of the clock serve as a change marker, not as a time: they wrap
            // after 2^32 ms, about 49.7 days, and can be negative as an int.
            if (lastUpdated)
                previewMsgLastUpdated = int(QDateTime::currentMSecsSinceEpoch() & 0xffffffff);
            previewCallingMsg.clear();
            previewCallingSubMsg.clear();
            previewCallingState = None;
        } else if (isCallLine) {
            // The call line replaces the text, so the text is emptied, just as the branch above
            // empties the call fields.
            previewMsg = QVariant::fromValue(DString());
            previewCallingMsg = callLine;
        }
        previewTime = item->timeStamp();
        previewUser = item->senderUserId();
        previewMsgId = item->msgId();
        refreshed = true;
    } else {
        clearPreview();
        refreshed = true;
    }
    // Remembered for the next quiet refresh; the pointer turns null if the item is deleted, and
    // then no longer matches.
    previewItem = item;
    if (notify && refreshed)
        refreshConvoRow();
}

// The text of a message other than a call; false for types without one.
bool ConvoItem::contentPreview(MessageItem *item, ZemvoMessage *message, QString &text, bool &withSpans) const
{
    // withSpans stays as the caller set it, false, except for texts and file shares.
    const QString prefix = senderPrefix(message, true);
    const bool group = isGroup;
    switch (message->type) {
    case ZemvoBodyContent::MsgType_Text:
        text = prefix;
        withSpans = true;
        return true;
    case ZemvoBodyContent::MsgType_Ctrl_CreateRoom:
        text = prefix + (group ? tr("Created the conversation") : tr("Created the room"));
        return true;
    case ZemvoBodyContent::MsgType_Ctrl_ModifyRoomMembers:
        text = prefix + (group ? tr("Changed the conversation members") : tr("Changed the room members"));
        return true;
    case ZemvoBodyContent::MsgType_Ctrl_LeaveRoom:
        text = prefix + (group ? tr("Left the conversation") : tr("Left the room"));
        return true;
    case ZemvoBodyContent::MsgType_Ctrl_ModifyRoomParams:
        text = prefix + (group ? tr("Changed the conversation settings") : tr("Changed the room settings"));
        return true;
    case ZemvoBodyContent::MsgType_FileShare: {
        const QString kind = item->basicType();
        if (kind == QLatin1String("file"))
            text = prefix + tr("Sent a file");
        else if (kind == QLatin1String("image"))
            text = prefix + tr("Sent an image");
        else if (kind == QLatin1String("audio"))
            text = prefix + tr("Sent a voice memo");
        else
            return false;
        withSpans = true;
        return true;
    }
    case ZemvoBodyContent::MsgType_Location:
        text = prefix + tr("Shared their location");
        return true;
    default:
        return false;
    }
}

// The call line of a call message; false when it has no sender.
bool ConvoItem::callPreview(MessageItem *item, ZemvoMessage *message, QString &line)
{
    ZemvoCore::ZemvoUser *sender = message->getSenderUser();
    if (!sender)
        return false;
    const bool self = sender == ZemvoCore::getSelfUser();
    const QString name = displayName(sender);
    const bool oneToOne = convo && convo->convoType == ZemvoCore::ZemvoConvo::OneToOne;
    // An invitation makes a meeting even in a one-to-one conversation; without one, every
    // conversation that is not one-to-one counts as a meeting.
    const bool meeting = !item->callInviteMsgId().isEmpty() || !oneToOne;
    switch (item->callKind()) {
    case 0:
        previewCallingState = item->isJoinable() ? Active : None;
        previewCallingSubMsg.clear();
        previewCallId = item->callId();
        // The invitation is tested first, or a meeting invitation in a one-to-one conversation
        // would read "Incoming Call".
        if (!item->callInviteMsgId().isEmpty())
            line = tr("Meeting Invitation from %1").arg(name);
        else if (oneToOne)
            line = self ? tr("Outgoing Call") : tr("Incoming Call");
        else
            line = self ? tr("Meeting In Progress") : tr("Meeting Started by %1").arg(name);
        return true;
    case 1:
        previewCallingState = Ended;
        if (meeting) {
            line = tr("Meeting Ended by %1").arg(name);
            previewCallingSubMsg = durationText(int(item->callDuration()));
        } else {
            line = tr("Call Ended by %1").arg(name);
        }
        return true;
    case 2:
        previewCallingState = Missed;
        line = meeting ? tr("Meeting Ended by %1").arg(name) : tr("Missed Call");
        return true;
    case 3:
        previewCallingState = Ended;
        // A declined call names the item's own named user when there is one, otherwise the sender
        // of the message.
        if (meeting)
            line = tr("Meeting Ended by %1").arg(name);
        else
            line = tr("Call Declined by %1")
                       .arg(item->callNamedUser() ? displayName(item->callNamedUser()) : name);
        return true;
    default:
        return false;
    }
}

// Used when there is no item to show; refreshPreview has cleared previewCallId by then.
void ConvoItem::clearPreview()
{
    previewMsg = QVariant::fromValue(DString());
    previewCallingMsg.clear();
    previewCallingSubMsg.clear();
    previewCallingState = None;
    // Microseconds to milliseconds: 1700000000000000 becomes 1700000000000. At or below the floor
    // the former previewTime stays.
    if (convo && convo->lastSortingTimestamp > previewTimeFloor)
        previewTime = QDateTime::fromMSecsSinceEpoch(convo->lastSortingTimestamp / 1000);
    previewUser.clear();
    if (convo && convo->convoType == ZemvoCore::ZemvoConvo::OneToOne) {
        QList<ZemvoCore::ZemvoUser *> others = convo->membership().memberSnapshot();
        // Without the own user exactly one member must remain; a conversation with oneself leaves
        // none, and previewUser stays empty.
        others.removeAll(ZemvoCore::getSelfUser());
        if (others.size() == 1 && !others.first()->getUserID().isEmpty())
            previewUser = others.first()->getUserID();
    }
    previewMsgId.clear();
    previewMsgLastUpdated = 0;
}
