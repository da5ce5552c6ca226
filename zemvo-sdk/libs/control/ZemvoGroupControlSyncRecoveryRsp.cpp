/*
 * Carries a room's state events between devices and converts their message keys at the boundary.
 * Received entries have their keys imported on construction, while events to be sent keep the
 * store's form until buildControlBody exports them. The events list therefore holds store-form
 * keys in both directions.
 */
#include "ZemvoGroupControlSyncRecoveryRsp.h"

#include "ZemvoControlLog.h"
#include "ZemvoStoreLog.h"

#include "ZemvoValueBridge.h"

#include "MessageBody.pb.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreMessageKeys.h>

namespace ZemvoCore {

namespace {

// The store keeps each message key sealed for this device; a response
// carries the keys themselves (inside the end-to-end encrypted message), and
// the requesting device seals them for its own store. A key that does not
// convert is left empty, which makes its event invalid.
QByteArray convertedKey(const QByteArray &key, bool toCarried)
{
    if (key.isEmpty())
        return QByteArray();
    CFDataRef in = cfDataFromByteArray(key);
    int32_t status = 0;
    CFDataRef out = toCarried ? activeSessionExportMessageKey(getActiveSession(), in, &status)
                              : activeSessionImportMessageKey(getActiveSession(), in, &status);
    // CFRelease must not be given a null reference, hence the test.
    if (in)
        CFRelease(in);
    const QByteArray converted = byteArrayFromCFData(out, true);
    // The status decides, not the bytes: output that comes with a failing status is dropped.
    return status == ZEMVO_STATUS_SUCCESS ? converted : QByteArray();
}

} // namespace

ZemvoGroupControlSyncRecoveryRsp::ZemvoGroupControlSyncRecoveryRsp(
    const MessageBody_Control_StateRecoveryResponse &response)
    : ZemvoGroupControlSyncHistoryRsp(CtlRecoveryResponse)
{
    for (const auto &info : response.responses()) {
        auto event = std::make_shared<SyncMsgEvent>(SyncMsgEvent::fromResponseEntry(info, QString(), QByteArray()));
        // The entry brings the carried form of the key, so it is replaced before the event joins
        // the list.
        event->msgKey = convertedKey(event->msgKey, false);
        events.append(event);
    }
}

ZemvoGroupControlSyncRecoveryRsp::ZemvoGroupControlSyncRecoveryRsp(const QList<std::shared_ptr<SyncMsgEvent>> &from)
    : ZemvoGroupControlSyncHistoryRsp(CtlRecoveryResponse)
{
    for (const auto &event : from) {
        // buildControlBody dereferences its entries without a test, so null ones are left out
        // here.
        if (!event)
            continue;
        // The key itself stays out of the log; only its digest is written.
        qCDebug(lcControl).noquote().nospace()
            << "\nSENDING CONTROL EVENT :"
            << "\nID                   : " << event->msgID
            << "\nKEY DIGEST           : " << keyLogDigest(event->msgKey)
            << "\nSENDER USERID HASH   : " << event->senderUserIDHash
            << "\nSENDER APPID HASH    : " << event->senderAppIDHash
            << "\nTYPE                 : " << event->msgType
            << "\nTIMESTAMP            : " << event->timestamp
            << "\n------------------------------------------------------";
        events.append(std::make_shared<SyncMsgEvent>(*event));
    }
}

QByteArray ZemvoGroupControlSyncRecoveryRsp::serialize() const
{
    return serializeAs("RECOVERY RESPONSE MESSAGE");
}

void ZemvoGroupControlSyncRecoveryRsp::buildControlBody(MessageBody &body) const
{
    ZemvoControlMessage::buildControlBody(body);
    MessageBody_Control_StateRecoveryResponse *response = body.mutable_control()->mutable_recoveryresponse();
    for (const auto &event : events) {
        // The export is made on a copy. Writing it into the listed event would make a second build
        // export a key that was already exported.
        SyncMsgEvent carried = *event;
        carried.msgKey = convertedKey(event->msgKey, true);
        carried.writeResponseEntry(*response->add_responses());
    }
}

} // namespace ZemvoCore
