#include "ZemvoMessageDecoder.h"

#include "ZemvoAccount.h"
#include "ZemvoBodyContent.h"
#include "ZemvoApp.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoLink.h"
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

constexpr int codeOpenFailed = 1;
constexpr int codeNoKeyId = 2;
constexpr int codeInvalidKeyId = 3;
constexpr int codeKeyNotFound = 4;
constexpr int codeUnlockFailed = 5;
constexpr int codeConvertFailed = 6;
constexpr int codeUnlockedBefore = 7;
constexpr int codeInvalidPayload = 9;
constexpr int codeNoVGroupID = 10;

// Releases the core values made for one call.
struct Held
{
    ~Held()
    {
        for (CFTypeRef v : values)
            if (v)
                CFRelease(v);
    }
    template <typename T> T operator()(T value)
    {
        values.append(value);
        return value;
    }
    QList<CFTypeRef> values;
};

ZemvoSessionRef sessionHandle(const ZemvoSession::Ptr &session)
{
    return session ? session->handle() : nullptr;
}

// The creation counter of the current second: outboxes made within one
// second get increasing microseconds.
int nextCreationCount()
{
    static std::mutex mutex;
    static qint64 second = 0;
    static int count = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(mutex);
    if (now != second) {
        second = now;
        count = 0;
    }
    return ++count;
}

// The convo a message belongs to: its own, else the listed one of its
// vGroupID.
ZemvoConvo *convoOf(ZemvoMessage *message)
{
    if (ZemvoConvo *convo = message->getConvo())
        return convo;
    return message->vGroupID.isEmpty() ? nullptr : getConvoWithVGroupID(message->vGroupID);
}

ZemvoInboxMetaStorage *makeInboxMeta(const ZemvoMessage *m, ZemvoContextRef context)
{
    Held held;
    ZemvoInboxMetaStorage *meta = nullptr;
    initZemvoInboxMetaStorage(held(cfStringFromQString(QStringLiteral("not-used"))), held(cfStringFromQString(m->msgID)),
                              held(cfStringFromQString(m->vGroupID)), held(numberFromLong(m->timestamp)),
                              held(numberFromLong(m->usec)), held(cfStringFromQString(msgTypeToString(m->type))),
                              nullptr, held(cfStringFromQString(m->senderUserID)),
                              held(cfStringFromQString(m->senderAppID)), nullptr, nullptr, context, nullptr,
                              held(cfDataFromByteArray(m->bodyKey)), held(numberFromLong(m->readTimestamp)), &meta);
    return meta;
}

// The signing keys to try for the sender: in a room the member key stored
// for it first, then its own key when that differs or the room has none.
// Other conversations use the key of the user record (no key given).
QList<QByteArray> senderSigningKeys(ZemvoMessage *message, ZemvoUser *sender)
{
    ZemvoConvo *convo = convoOf(message);
    if (!convo || convo->convoType != ZemvoConvo::Room)
        return {QByteArray()};
    QList<QByteArray> keys;
    const ZemvoMemberKeyEntry *entry = convo->getMemberSigningKeyEntry(sender);
    if (entry)
        keys.append(entry->signingKey);
    if (!entry || entry->signingKey != sender->signingKey)
        keys.append(sender->signingKey);
    return keys;
}

QString decodeErrorText(int code)
{
    return downloadErrorText(code);
}

} // namespace

ZemvoMessageResult ZemvoMessageDecoder::decodeBody(ZemvoMessage *message, const QByteArray &payload)
{
    auto *inbox = dynamic_cast<ZemvoInbox *>(message);
    if (!inbox)
        return ZemvoMessageResult::failure(-1, codeOpenFailed);
    ZemvoMessageResult result = unlock(inbox, payload);
    if (result.failed())
        return result;
    if (!inbox->sentBySelf) {
        inbox->companion = nullptr;
        inbox->setModified(true);
        return {1, 0, 0, false};
    }
    int status = 0;
    inbox->companion = convertToOutbox(inbox, status);
    if (!inbox->companion)
        return ZemvoMessageResult::failure(status, codeConvertFailed);
    return {status, 0, 0, false};
}

ZemvoMessageResult ZemvoMessageDecoder::unlock(ZemvoInbox *message, const QByteArray &payload)
{
    if (message->decodeContextOpen)
        return ZemvoMessageResult::failure(message->unlockStatus, codeUnlockedBefore);
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    ZemvoMessageResult result;
    ZemvoKeyPair *key = nullptr;
    qint64 keyId = 0;
    int status = 0;
    openDecodeContext(message, status, true, payload);
    if (status != 1) {
        qCCritical(lcSession) << "UNLOCK FAIL: activeSessionOpenDecodeCtx() failed";
        result = ZemvoMessageResult::failure(status, codeOpenFailed);
    } else if (!message->bodyKey.isEmpty()) {
        qCWarning(lcSession) << "UNLOCK WARNING: We already have key, attempting unlock with null private key";
        key = new ZemvoKeyPair(false, 0, 0, QByteArray(), QByteArray(), 0);
    } else {
        Held held;
        int32_t keyStatus = 0;
        CFNumberRef number = activeSessionDecodeCtxGetKeyID(sessionHandle(session),
                                                            held(cfStringFromQString(message->msgID)), &keyStatus);
        keyId = intFromNumber(number);
        if (number)
            CFRelease(number);
        if (keyStatus != 1) {
            qCCritical(lcSession) << "UNLOCK FAIL: activeSessionDecodeCtxGetKeyID() failed";
            result = ZemvoMessageResult::failure(keyStatus, codeNoKeyId);
        } else if (keyId == 0 || keyId == -2 || keyId > std::numeric_limits<qint32>::max()) {
            // Stored pairs have 32-bit identifiers: a larger id names none
            // of them, and must not be narrowed onto one.
            qCCritical(lcSession).nospace() << "UNLOCK FAIL: Invalid key id found: " << keyId;
            result = ZemvoMessageResult::failure(-19, codeInvalidKeyId);
        } else if (keyId >= 1) {
            QList<ZemvoKeyPair *> pairs = ZemvoKeyPair::getKeyPairsWithID(int(keyId));
            if (pairs.isEmpty()) {
                ZemvoKeyPair::dumpKeyPairs();
                qCCritical(lcSession).nospace() << "UNLOCK FAIL: Key not found " << keyId;
                result = ZemvoMessageResult::failure(-16, codeKeyNotFound);
            } else {
                key = pairs.takeFirst();
                for (ZemvoKeyPair *other : qAsConst(pairs))
                    ZemvoDBObject::deferredDelete(other);
                // A normal pair used before: warned about, and the unlock
                // goes on with it.
                if (!key->dnd && key->expireTime != 0)
                    qCWarning(lcSession).nospace() << "UNLOCK DUPLICATE KEY USE: Expiration = " << key->expireTime;
            }
        }
        // Any other negative id: the unlock goes on without a key.
    }
    result = unlockWithKey(message, key, result);
    if (keyId >= 1 && key)
        key->consume();
    if (key)
        ZemvoDBObject::deferredDelete(key);
    if (result.failed())
        return result;
    if (ZemvoConvoLink *convo = message->convoLink(); convo && message->destructTime != 0)
        convo->lowerEarliestCleanupTime(message->destructTime);
    message->unlockStatus = 1;
    message->decodeContextOpen = true;
    message->setModified(true);
    message->Save();
    return result;
}

ZemvoMessageResult ZemvoMessageDecoder::unlockWithKey(ZemvoInbox *message, ZemvoKeyPair *key,
                                                      ZemvoMessageResult result)
{
    const ZemvoPlainPayload *plain = nullptr;
    if (!result.failed()) {
        ZemvoSession::Ptr session = ZemvoSession::activeSession();
        Held held;
        const QByteArray privateKey = key ? key->privateKey : QByteArray();
        const ZemvoContextDecode *record = activeSessionDecodeCtxUnlock(
            sessionHandle(session), held(cfStringFromQString(message->msgID)),
            privateKey.isEmpty() ? nullptr : held(cfDataFromByteArray(privateKey)));
        if (!record) {
            qCCritical(lcSession) << "ERROR: activeSessionDecodeCtxUnlock(), returned invalid ZemvoContextDecode.";
            result = ZemvoMessageResult::failure(-23, codeUnlockFailed);
        } else {
            message->bodyKey = byteArrayFromCFData(record->bodyKey, false);
            plain = record->payload;
            if (!plain)
                result = ZemvoMessageResult::failure(-23, codeInvalidPayload);
        }
    }
    if (result.failed()) {
        const bool made = message->makeDecryptionErrorPlaceholder(key != nullptr, key ? quint64(key->identifier) : 0,
                                                                  key && key->dnd, decodeErrorText(result.code));
        if (!made)
            return result;
    } else {
        message->applyDecodedPayload(plain);
    }
    if (message->vGroupID.isNull())
        return ZemvoMessageResult::failure(-26, codeNoVGroupID);
    return ZemvoMessageTargets::checkTargets(message);
}

int ZemvoMessageDecoder::openDecodeContext(ZemvoMessage *message, int &status, bool inbox, const QByteArray &payload)
{
    status = -1;
    if (payload.isEmpty())
        return status;
    ZemvoUser *sender = inbox ? message->getSenderUser() : nullptr;
    ZemvoApp *device = inbox && sender ? message->getSenderApp() : nullptr;
    if (inbox && (!sender || !device)) {
        qCDebug(lcSession) << "activeSessionOpenDecodeCtx() : invalid sender user for inbox.";
        return status;
    }
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    ZemvoSessionRef handle = sessionHandle(session);
    int32_t contextStatus = 0;
    ZemvoContextRef context = handle ? activeSessionGetActiveContext(handle, &contextStatus) : nullptr;
    ZemvoInboxMetaStorage *meta = makeInboxMeta(message, context);
    ZemvoUserStorage *user = sender ? sender->toUserStorage() : nullptr;
    ZemvoAppStorage *app = device ? makeCoreApp(device, context) : nullptr;
    const QList<QByteArray> keys = sender ? senderSigningKeys(message, sender) : QList<QByteArray>{QByteArray()};
    Held held;
    CFDataRef packet = held(cfDataFromByteArray(payload));
    for (const QByteArray &key : keys) {
        status = activeSessionOpenDecodeCtx(handle, meta, user, app, packet,
                                            key.isEmpty() ? nullptr : held(cfDataFromByteArray(key)));
        if (status == 1)
            break;
    }
    freeInboxMetaStorage(&meta);
    freeZemvoAppStorage(&app);
    ZemvoUserStorageFree(&user);
    return status;
}

int ZemvoMessageDecoder::closeDecodeContext(const QString &msgID, int &status)
{
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    Held held;
    status = activeSessionCloseDecodeCtx(sessionHandle(session), held(cfStringFromQString(msgID)));
    return status;
}

ZemvoOutbox *ZemvoMessageDecoder::outboxFromCoreOutbox(int state, const ZemvoOutboxRecord *record, qint64 serverMSN)
{
    if (!record)
        return nullptr;
    const int usec = nextCreationCount() * 1000;
    return new ZemvoOutbox(state, int(intFromNumber(record->timestamp)), usec,
                           msgTypeFromString(qStringFromCFString(record->type, false)),
                           byteArrayFromCFData(record->bodyKey, false), qStringFromCFString(record->pendingID, false),
                           int(intFromNumber(record->ttl)), int(intFromNumber(record->bor)),
                           qStringFromCFString(record->senderUserID, false),
                           qStringFromCFString(record->senderAppID, false), serverMSN);
}

ZemvoOutbox *ZemvoMessageDecoder::convertToOutbox(ZemvoInbox *message, int &status)
{
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    Held held;
    int32_t coreStatus = 0;
    ZemvoOutboxRecord *record = activeSessionDecodeConvertOutbox(
        sessionHandle(session), held(cfStringFromQString(message->msgID)), held(numberFromLong(message->timestamp)),
        held(cfStringFromQString(msgTypeToString(message->type))), &coreStatus);
    status = coreStatus;
    if (zemvoIsError(coreStatus) || !record) {
        freeZemvoOutbox(&record);
        return nullptr;
    }
    ZemvoOutbox *companion = outboxFromCoreOutbox(1, record, message->serverMSN);
    freeZemvoOutbox(&record);
    companion->setPersist(false);
    companion->setNotify(false);
    companion->sentBySelf = true;
    companion->setModified(true);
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
