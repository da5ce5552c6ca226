/*
 * Converts a shared location between its record and the protobuf message body. fromBody reads a
 * received body, and serialize goes through buildBody to produce the bytes to send, looking up the
 * conversation by vGroupID.
 */
#include "ZemvoLocationMessage.h"

#include "ZemvoControlLog.h"
#include "ZemvoControlPeer.h"
#include "ZemvoConvo.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

namespace ZemvoCore {

ZemvoLocationMessage ZemvoLocationMessage::fromBody(const MessageBody &body, const QString &vGroupID)
{
    ZemvoLocationMessage record;
    record.vGroupID = vGroupID;
    // A body without a location gives a record that has only vGroupID filled in and is not marked
    // valid, so callers need to test valid before using the coordinates.
    if (!body.has_location())
        return record;
    const MessageBody_Location &location = body.location();
    record.valid = true;
    // An absent expiration is read as 0, and buildBody writes that 0 out explicitly.
    record.shareExpiration = location.has_shareexpiration() ? location.shareexpiration() : 0;
    record.editTimestamp = body.has_edittimestamp() ? body.edittimestamp() : 0;
    record.latitude = location.latitude();
    record.longitude = location.longitude();
    return record;
}

void ZemvoLocationMessage::buildBody(MessageBody &body) const
{
    if (ZemvoUser *self = getSelfUser())
        body.set_senderusername(self->getUserID().toStdString());
    body.set_edittimestamp(editTimestamp);
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!convo) {
        qCDebug(lcControl)
            << "LOCATION MESSAGE: Error - Protocol Buffer construction error, could not retrieve convo for message.";
        return;
    }
    addOneToOneTargetUsers(body, convo);
    MessageBody_Location *location = body.mutable_location();
    location->set_shareexpiration(shareExpiration);
    location->set_latitude(latitude);
    location->set_longitude(longitude);
}

void ZemvoLocationMessage::serialize(QByteArray &out) const
{
    // Cleared first, so a failed serialization leaves the caller with empty output, not old bytes.
    out.clear();
    MessageBody body;
    buildBody(body);
    std::string bytes;
    if (!body.SerializeToString(&bytes)) {
        qCDebug(lcControl).noquote() << "LOCATION MESSAGE: Error - Failed to Serialize Message:\n"
                                            + QString::fromStdString(body.DebugString());
        return;
    }
    out = QByteArray::fromStdString(bytes);
}

} // namespace ZemvoCore
