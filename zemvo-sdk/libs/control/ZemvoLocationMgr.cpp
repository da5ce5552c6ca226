/*
 * Caches the position of received and sent location messages on their rows and records live
 * shares. A received message enters through processControlMessage on the commit worker, which
 * fills the row there and queues the live-share record to this object's thread. A sent one runs
 * from sendLocationStart through the base's send() to sendLocationDone, which applies the outbox
 * row and reports the outcome.
 */
#include "ZemvoLocationMgr.h"

#include "ZemvoBodyContent.h"
#include "ZemvoCommitAcceptance.h"
#include "ZemvoControlLog.h"
#include "ZemvoConvo.h"
#include "ZemvoLocationMessage.h"
#include "ZemvoMessage.h"
#include "ZemvoOutbox.h"
#include "ZemvoReceivedEdits.h"
#include "ZemvoSendContext.h"

namespace ZemvoCore {

namespace {

constexpr int kMsgClassLocation = 6;
constexpr int kSentState = 4;

} // namespace

ZemvoLocationMgr::ZemvoLocationMgr(QObject *parent) : ZemvoMsgSubscriber(parent)
{
    qCInfo(lcControl) << "LOCATION MANAGER: Started.";
}

ZemvoLocationMgr::~ZemvoLocationMgr()
{
    qCInfo(lcControl) << "LOCATION MANAGER: Shutdown.";
}

bool ZemvoLocationMgr::handlesMessageType(int, int messageType, bool)
{
    return messageType == ZemvoBodyContent::MsgType_Location;
}

void ZemvoLocationMgr::cacheOnRow(ZemvoMessage *message)
{
    // Both callers test has_location() first, because fromBody needs a location body.
    const ZemvoLocationMessage record = ZemvoLocationMessage::fromBody(message->body, message->vGroupID);
    message->latitude = record.latitude;
    message->longitude = record.longitude;
    message->shareExpiration = record.shareExpiration;
    // The row is set as unedited: both edit fields are reset, not copied from the record.
    message->editTimestamp = 0;
    message->isContentEdited = false;
    message->setModified(true);
}

// Commit worker: the row being committed is this thread's until it is
// stored; the sender's live position is recorded on the GUI thread.
bool ZemvoLocationMgr::processControlMessage(ZemvoMessage *message)
{
    // Nothing to do still returns true, since false is logged as a failed dispatch.
    if (!message || ZemvoCommitAcceptance::classOf(message) != kMsgClassLocation || !message->body.has_location())
        return true;
    cacheOnRow(message);
    if (message->body.location().shareexpiration() <= 0)
        return true;
    // The lambda holds copies of the source and ID, not the row, which may be gone by the time it
    // runs. With this object as context, Qt drops the call if the manager is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [source = ZemvoReceivedEdits::sourceOf(message), msgID = message->getMsgID()] {
            ZemvoReceivedEdits::recordLocationShare(source, msgID);
        },
        Qt::QueuedConnection);
    return true;
}

bool ZemvoLocationMgr::applyLocationMessage(ZemvoMessage *message)
{
    if (!message || !message->body.has_location())
        return true;
    cacheOnRow(message);
    ZemvoReceivedEdits::recordLocationShare(message);
    return true;
}

QString ZemvoLocationMgr::sendLocationStart(const QString &vGroupID, double latitude, double longitude,
                                            qint64 shareExpiration)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!convo) {
        qCWarning(lcControl) << "SEND LOCATION MESSAGE: Invalid convo instance.";
        return tr("No such conversation.");
    }
    ZemvoLocationMessage record;
    record.valid = true;
    record.latitude = latitude;
    record.longitude = longitude;
    record.shareExpiration = shareExpiration;
    record.vGroupID = vGroupID;
    QByteArray body;
    record.serialize(body);
    if (body.isEmpty())
        return tr("The location could not be built.");
    auto *context = new ZemvoSendContext(ZemvoBodyContent::MsgType_Location, convo, body, QString(), nullptr, {},
                                         false);
    context->setArgument(ArgVGroupID, vGroupID);
    // send() takes a base-class slot pointer. The cast holds because the receiver is this object,
    // which has the derived slot.
    if (!send(context,
              static_cast<void (ZemvoMsgSubscriber::*)(ZemvoSendContext *)>(&ZemvoLocationMgr::sendLocationDone)))
        return tr("The message service is not running.");
    return QString();
}

void ZemvoLocationMgr::sendLocationDone(ZemvoSendContext *context)
{
    if (!context)
        return;
    // A completion without an error is not enough: the outbox row must also be in the sent state.
    // Otherwise nothing is applied and the signal carries an empty msgID.
    const bool ok = !sendFailed(context) && context->hasOutbox() && context->outbox()->state == kSentState;
    QString msgID;
    if (ok) {
        msgID = context->outbox()->getMsgID();
        applyLocationMessage(context->outbox());
    }
    const QString vGroupID = context->getArgument(ArgVGroupID).toString();
    context->deleteLater();
    emit signalLocationSent(vGroupID, msgID, ok);
}

} // namespace ZemvoCore
