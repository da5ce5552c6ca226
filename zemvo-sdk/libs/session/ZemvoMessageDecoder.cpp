/*
 * Opens received messages and applies what was unlocked to them. decodeBody and unlock build a
 * ZemvoDecodeAhead and open it on the spot, while finishDecode and finishUnlock can take one
 * opened earlier; both ways meet in finishUnlock, which settles what becomes of the key pair.
 * applyUnlocked fills the message or turns it into a placeholder, then lets ZemvoMessageTargets
 * judge it. Only a result that passes marks the message as opened and saves it, and
 * decodeContextOpen turns later attempts away. A message with sentBySelf set then gets an outbox
 * copy, built from a core library record and the message's own fields.
 */
#include "ZemvoMessageDecoder.h"

#include "ZemvoAccount.h"
#include "ZemvoBodyContent.h"
#include "ZemvoApp.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoLink.h"
#include "ZemvoDecodeAhead.h"
#include "ZemvoHeldValues.h"
#include "ZemvoInbox.h"
#include "ZemvoKeyPair.h"
#include "ZemvoMessageTargets.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoOutbox.h"
#include "ZemvoSession.h"
#include "ZemvoSessionLog.h"
#include "ZemvoUser.h"
#include "ZemvoValueBridge.h"

#include <QDateTime>

#include <limits>
#include <mutex>

namespace ZemvoCore {

namespace {

bool fitsInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

constexpr int codeOpenFailed = 1;
constexpr int codeConvertFailed = 6;
constexpr int codeUnlockedBefore = 7;
constexpr int codeNoVGroupID = 10;

// The creation counter of the current second: outboxes made within one
// second get increasing microseconds.
int nextCreationCount()
{
    static std::mutex mutex;
    static qint64 second = 0;
    static int count = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Both statics change together under the lock, because decodes run on several threads.
    std::lock_guard<std::mutex> lock(mutex);
    if (now != second) {
        second = now;
        count = 0;
    }
    return ++count;
}

QString decodeErrorText(int code)
{
    return downloadErrorText(code);
}

} // namespace

ZemvoMessageResult ZemvoMessageDecoder::decodeBody(ZemvoMessage *message, const QByteArray &payload,
                                                   QList<ZemvoKeyPair *> *consumed)
{
    auto *inbox = dynamic_cast<ZemvoInbox *>(message);
    if (!inbox)
        return ZemvoMessageResult::failure(-1, codeOpenFailed);
    // Tested before a ZemvoDecodeAhead is built, so a message already opened costs no second open.
    // finishUnlock tests again for callers that arrive with a packet opened ahead.
    if (inbox->decodeContextOpen)
        return ZemvoMessageResult::failure(inbox->unlockStatus, codeUnlockedBefore);
    ZemvoDecodeAhead ahead(inbox, payload);
    ahead.open(&ZemvoDecodeAhead::storedPairs);
    return finishDecode(inbox, ahead, consumed);
}

ZemvoMessageResult ZemvoMessageDecoder::finishDecode(ZemvoInbox *inbox, ZemvoDecodeAhead &ahead,
                                                     QList<ZemvoKeyPair *> *consumed)
{
    ZemvoMessageResult result = finishUnlock(inbox, ahead, consumed);
    if (result.failed())
        return result;
    if (!inbox->sentBySelf) {
        inbox->companion = nullptr;
        inbox->setModified(true);
        return {1, 0, 0, false};
    }
    int status = 0;
    // The unlock has been marked and saved by now, and a failed conversion does not undo it: the
    // caller gets code 6, and another decodeBody on this message gets code 7.
    inbox->companion = convertToOutbox(inbox, status);
    if (!inbox->companion)
        return ZemvoMessageResult::failure(status, codeConvertFailed);
    return {status, 0, 0, false};
}

ZemvoMessageResult ZemvoMessageDecoder::unlock(ZemvoInbox *message, const QByteArray &payload)
{
    if (message->decodeContextOpen)
        return ZemvoMessageResult::failure(message->unlockStatus, codeUnlockedBefore);
    ZemvoDecodeAhead ahead(message, payload);
    ahead.open(&ZemvoDecodeAhead::storedPairs);
    return finishUnlock(message, ahead);
}

ZemvoMessageResult ZemvoMessageDecoder::finishUnlock(ZemvoInbox *message, ZemvoDecodeAhead &ahead,
                                                     QList<ZemvoKeyPair *> *consumed)
{
    if (message->decodeContextOpen)
        return ZemvoMessageResult::failure(message->unlockStatus, codeUnlockedBefore);
    // This has to come first: the key, its id, the result and the record read below are what it
    // leaves behind. From takeKey on, this method owns the pair.
    ahead.finishOnOwnThread();
    ZemvoKeyPair *key = ahead.takeKey();
    const qint64 keyId = ahead.keyId();
    ZemvoMessageResult result = applyUnlocked(message, key, ahead.result(), ahead.record());
    // The pair is used up whether or not the unlock succeeded, since the result is tested only
    // further down. With `consumed` the pair moves to that list and the local pointer becomes
    // null, so the deferred delete below skips it; without it the pair is consumed now and then
    // released. A pair with a key id below 1 is released without being consumed.
    if (keyId >= 1 && key && consumed)
        consumed->append(std::exchange(key, nullptr));
    else if (keyId >= 1 && key)
        key->consume();
    if (key)
        ZemvoDBObject::deferredDelete(key);
    // A failure leaves decodeContextOpen unset and the message unsaved here, so a later call is
    // not answered with code 7.
    if (result.failed())
        return result;
    // A destruct time of 0 leaves the conversation's cleanup time as it is.
    if (ZemvoConvoLink *convo = message->convoLink(); convo && message->destructTime != 0)
        convo->lowerEarliestCleanupTime(message->destructTime);
    message->unlockStatus = 1;
    message->decodeContextOpen = true;
    message->setModified(true);
    message->Save();
    return result;
}

// Neither consumes the pair nor marks or saves the message, unlike finishUnlock; that stays with
// the caller, who also keeps the pair.
ZemvoMessageResult ZemvoMessageDecoder::unlockWithKey(ZemvoInbox *message, ZemvoKeyPair *key,
                                                      ZemvoMessageResult result)
{
    const ZemvoContextDecode *record =
        ZemvoDecodeAhead::unlockContext(sessionHandle(ZemvoSession::activeSession()), message->msgID, key, result);
    return applyUnlocked(message, key, result, record);
}

ZemvoMessageResult ZemvoMessageDecoder::applyUnlocked(ZemvoInbox *message, const ZemvoKeyPair *key,
                                                      ZemvoMessageResult result, const ZemvoContextDecode *record)
{
    // The body key is kept even when the unlock failed, as long as there is a record.
    if (record)
        message->bodyKey = byteArrayFromCFData(record->bodyKey, false);
    // A failure that yields a placeholder does not return its code: the placeholder goes through
    // the same checks as a real message and can end as {1, 0, 0}. The original failure is returned
    // only when no placeholder could be made. A result that has not failed must come with a
    // record, because its payload is read without a test.
    if (result.failed()) {
        const bool made = message->makeDecryptionErrorPlaceholder(key != nullptr, key ? quint64(key->identifier) : 0,
                                                                  key && key->dnd, decodeErrorText(result.code));
        if (!made)
            return result;
    } else {
        message->applyDecodedPayload(record->payload);
    }
    // Only a null id stops here. An empty one that is not null falls under the one-to-one rules,
    // where isOneToOneIdOf refuses it.
    if (message->vGroupID.isNull())
        return ZemvoMessageResult::failure(-26, codeNoVGroupID);
    return ZemvoMessageTargets::checkTargets(message);
}

int ZemvoMessageDecoder::openDecodeContext(ZemvoMessage *message, int &status, bool inbox, const QByteArray &payload)
{
    ZemvoDecodeAhead ahead(message, payload, inbox);
    status = ahead.openContext();
    return status;
}

int ZemvoMessageDecoder::closeDecodeContext(const QString &msgID, int &status)
{
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    ZemvoHeldValues held;
    status = activeSessionCloseDecodeCtx(sessionHandle(session), held(cfStringFromQString(msgID)));
    return status;
}

ZemvoOutbox *ZemvoMessageDecoder::outboxFromCoreOutbox(int state, const ZemvoOutboxRecord *record, qint64 serverMSN)
{
    if (!record)
        return nullptr;
    // The row's time is 64 bits wide; a time-to-live or burn time beyond
    // its integers is refused, never narrowed into another one.
    const qint64 timestamp = intFromNumber(record->timestamp);
    const qint64 ttl = intFromNumber(record->ttl), bor = intFromNumber(record->bor);
    // The values are still 64 bits wide here, so the test comes before the int casts below. A ttl
    // of 3000000000, for example, is above 2147483647 and gives no outbox.
    if (timestamp < 0 || !fitsInt(ttl) || !fitsInt(bor)) {
        qCCritical(lcSession) << "DECODE: Error - outbox record out of range, no outbox made.";
        return nullptr;
    }
    // The third outbox made within a second gets 3000 microseconds.
    const int usec = nextCreationCount() * 1000;
    return new ZemvoOutbox(state, timestamp, usec, msgTypeFromString(qStringFromCFString(record->type, false)),
                           byteArrayFromCFData(record->bodyKey, false), qStringFromCFString(record->pendingID, false),
                           int(ttl), int(bor),
                           qStringFromCFString(record->senderUserID, false),
                           qStringFromCFString(record->senderAppID, false), serverMSN);
}

ZemvoOutbox *ZemvoMessageDecoder::convertToOutbox(ZemvoInbox *message, int &status)
{
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    ZemvoHeldValues held;
    int32_t coreStatus = 0;
    ZemvoOutboxRecord *record = activeSessionDecodeConvertOutbox(
        sessionHandle(session), held(cfStringFromQString(message->msgID)), held(numberFromLong(message->timestamp)),
        held(cfStringFromQString(msgTypeToString(message->type))), &coreStatus);
    status = coreStatus;
    // The record is freed on this path too, as an error status does not rule out that one was
    // returned.
    if (zemvoIsError(coreStatus) || !record) {
        freeZemvoOutbox(&record);
        return nullptr;
    }
    ZemvoOutbox *companion = outboxFromCoreOutbox(1, record, message->serverMSN);
    // Freed only after outboxFromCoreOutbox has read its fields, and before the null test, so a
    // refused record is released as well.
    freeZemvoOutbox(&record);
    if (!companion)
        return nullptr;
    companion->setPersist(false);
    companion->setNotify(false);
    companion->sentBySelf = true;
    companion->setModified(true);
    // The core record supplies only type, key, ids and times. Body, location, edit state and reply
    // reference come from the unlocked message, so a new message field that the copy should carry
    // has to be added here.
    companion->vGroupID = message->vGroupID;
    companion->applyServerId(message->msgID, message->timestamp, message->usec);
    companion->bodyKey = message->bodyKey;
    companion->setBodyText(message->bodyText, true, false);
    companion->bodyData = message->bodyData;
    companion->setBody(message->body, false, false);
    companion->shareExpiration = message->shareExpiration;
    companion->latitude = message->latitude;
    companion->longitude = message->longitude;
    companion->isContentEdited = message->isContentEdited;
    companion->editTimestamp = message->editTimestamp;
    companion->inReplyTo = message->inReplyTo;
    if (message->type == ZemvoBodyContent::MsgType_FileShare) {
        companion->files = message->files;
        companion->msgFileName = message->msgFileName;
    }
    companion->setMetadata(message->metadata);
    return companion;
}

} // namespace ZemvoCore
