#include "ZemvoMessageCommitThread.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoBulkCompanion.h"
#include "ZemvoCommitHandOff.h"
#include "ZemvoContactBackupContext.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoBackupContext.h"
#include "ZemvoConvoChangeHold.h"
#include "ZemvoConvoList.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBObject.h"
#include "ZemvoDecodeAhead.h"
#include "ZemvoDownloadJobContext.h"
#include "ZemvoDownloadJobQueue.h"
#include "ZemvoInbox.h"
#include "ZemvoKeyPair.h"
#include "ZemvoKeyPairFactory.h"
#include "ZemvoKeyPairSnapshot.h"
#include "ZemvoMessageDecoder.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoMessageWorkerHost.h"
#include "ZemvoMsgDownloadContext.h"
#include "ZemvoMsgSubscriberMgr.h"
#include "ZemvoRequestContext.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserValidateUpdate.h"

#include <zemvocore/ZemvoCoreMessages.h>

#include "ZemvoValueBridge.h"

#include <QReadLocker>
#include <QScopeGuard>
#include <QTimer>
#include <QWriteLocker>

#include <climits>
#include <utility>

using ZemvoCore::ZemvoMessage;
using ZemvoCore::ZemvoMessageResult;

namespace {

constexpr int loggedIn = 1;
constexpr int loggedOut = 2;
constexpr int readyToCommit = 1; // ZemvoMessage::commitStatus
constexpr int argValidationMessage = 32;
constexpr int argRoomValidityUpdate = 34;
constexpr int apiEmptyUserList = 16;
constexpr int codeDownloadError = 8;

QString modeName(int mode)
{
    return ZemvoRequestContext::syncModeName(mode);
}

bool isReady(const ZemvoMessage *m)
{
    return m->commitStatus == readyToCommit;
}

bool failed(const ZemvoMessageResult &r)
{
    return r.status != 1 || r.apiCode != 0 || r.code != 0;
}

void defaultSchedule(int ms, QObject *context, std::function<void()> action)
{
    QTimer::singleShot(ms, context, std::move(action));
}

// The API status of a download reply (0: the reply is the message packet).
int downloadErrorCheck(const QByteArray &reply)
{
    CFDataRef data = cfDataFromByteArray(reply);
    int32_t out = 0;
    const int32_t code = zemvoMsgDownloadErrorCheck(nullptr, data, &out);
    if (data)
        CFRelease(data);
    return code;
}

// The session library's decoder in two steps: the open on a decoding thread
// with the sync's key pairs, the rest on the worker's.
ZemvoMessageCommitThread::DecodeSteps sessionDecodeSteps(
    ZemvoMessage *message, const QByteArray &payload, const std::shared_ptr<const ZemvoCore::ZemvoKeyPairSnapshot> &keys)
{
    auto *inbox = dynamic_cast<ZemvoCore::ZemvoInbox *>(message);
    if (!inbox || inbox->decodeContextOpen || !keys)
        return {{}, [message, payload](QList<ZemvoCore::ZemvoKeyPair *> *consumed) {
                    return ZemvoCore::ZemvoMessageDecoder::decodeBody(message, payload, consumed);
                }};
    auto ahead = std::make_shared<ZemvoCore::ZemvoDecodeAhead>(inbox, payload);
    return {[ahead, keys]() { ahead->open([&keys](int keyId) { return keys->pairsWithID(keyId); }); },
            [ahead, inbox](QList<ZemvoCore::ZemvoKeyPair *> *consumed) {
                return ZemvoCore::ZemvoMessageDecoder::finishDecode(inbox, *ahead, consumed);
            },
            [id = inbox->msgID]() {
                int status = 0;
                ZemvoCore::ZemvoMessageDecoder::closeDecodeContext(id, status);
            }};
}

} // namespace

ZemvoMessageCommitThread::ZemvoMessageCommitThread(ZemvoMessageWorkerHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_scheduler(defaultSchedule)
    , m_decodeBody(&ZemvoCore::ZemvoMessageDecoder::decodeBody)
    , m_aheadDecoder(&sessionDecodeSteps)
{
    qRegisterMetaType<ZemvoDeviceSyncList>("ZemvoDeviceSyncList");
    qRegisterMetaType<ZemvoMsgDownloadContext *>("ZemvoMsgDownloadContext*");
    qRegisterMetaType<ZemvoDownloadJobContext *>("ZemvoDownloadJobContext*");
}

ZemvoMessageCommitThread::~ZemvoMessageCommitThread()
{
    m_pool.reset();
    for (const Ahead &entry : m_ahead)
        ZemvoDBObject::deferredDelete(entry.msg);
    m_openedEarly.clear(); // their messages are in the validation queue
    for (ZemvoMessage *msg : std::as_const(m_unscreened))
        ZemvoDBObject::deferredDelete(msg);
    for (ZemvoCore::ZemvoKeyPair *key : std::as_const(m_keysToConsume))
        ZemvoDBObject::deferredDelete(key);
    delete m_keyTimer;
    qCInfo(lcServices) << "MESSAGE COMMIT: Worker Destroyed.";
    qDeleteAll(m_deviceSyncReports);
}

void ZemvoMessageCommitThread::setBodyDecoder(BodyDecoder decoder)
{
    m_decodeBody = decoder;
    m_aheadDecoder = nullptr;
}

void ZemvoMessageCommitThread::setAheadDecoder(AheadDecoder decoder, int threads)
{
    m_aheadDecoder = decoder;
    m_aheadThreads = threads;
    m_pool.reset();
}

void ZemvoMessageCommitThread::setHandOff(std::shared_ptr<ZemvoCommitHandOff> handOff)
{
    QMutexLocker locker(&m_handOffLock);
    m_handOff = std::move(handOff);
}

// ---- login state ----

void ZemvoMessageCommitThread::slotLogin()
{
    QWriteLocker locker(&m_lock);
    if (m_loginState == loggedIn)
        return;
    m_loginState = loggedIn;
    forgetThisDevice();
    qCInfo(lcServices).noquote() << "MESSAGE COMMIT: " + ZemvoRequestContext::loginStateName(loggedIn) + ".";
    if (m_host)
        m_host->updateServiceState(ZemvoMessageWorkerHost::CommitWorker, loggedIn, 1);
    m_keyTimer = new QTimer;
    m_keyTimer->setInterval(keyTimerMs);
    connect(m_keyTimer, &QTimer::timeout, this, &ZemvoMessageCommitThread::slotCheckRotateKeys);
    m_keyTimer->start();
    m_validationQueue.clear();
    m_pendingValidations.clear();
    for (ZemvoDownloadJobContext *job : ZemvoDownloadJobQueue::instance().takeAll())
        job->release();
}

void ZemvoMessageCommitThread::slotLogout(int reason)
{
    QWriteLocker locker(&m_lock);
    if (m_loginState != loggedIn)
        return;
    flush(FlushNoAck, false);
    m_syncKeys.reset();
    // Rows the store refused are not kept past the session: the account's
    // position stays below them, so they are downloaded again.
    for (ZemvoMessage *m : std::as_const(m_toInsert) + std::exchange(m_awaitingConvo, {}))
        ZemvoDBObject::deferredDelete(m);
    m_toInsert.clear();
    m_toUpdate.clear();
    m_waiting.clear();
    if (m_host)
        m_host->clearPendingDownloads();
    // The jobs stay queued, discarded, until the next login: a reply still
    // on its way to the download worker may read them until then.
    for (ZemvoDownloadJobContext *job : ZemvoDownloadJobQueue::instance().takeAll()) {
        job->discard();
        ZemvoDownloadJobQueue::instance().enqueueJob(job);
    }
    delete m_keyTimer;
    m_keyTimer = nullptr;
    m_clearTimerArmed = false;
    m_loginState = loggedOut;
    forgetThisDevice();
    qCInfo(lcServices).noquote() << "MESSAGE COMMIT: " + ZemvoRequestContext::loginStateName(loggedOut) + ".";
    if (m_host)
        m_host->updateServiceState(ZemvoMessageWorkerHost::CommitWorker, loggedOut, reason);
}

// ---- push-channel road ----

void ZemvoMessageCommitThread::slotCommitMessage(int appState, ZemvoCore::ZemvoInbox *msg,
                                                 ZemvoRequestContext *context)
{
    if (msg) {
        QMutexLocker locker(&m_handOffLock);
        if (m_handOff)
            m_handOff->taken();
    }
    if (m_loginState != loggedIn) {
        releaseUnhandled(appState, msg, context);
        return;
    }
    if (!m_host || m_host->serviceState() != 2) {
        qCInfo(lcServices) << "MESSAGE COMMIT LOG OUT";
        slotLogout(1);
        releaseUnhandled(appState, msg, context);
        return;
    }
    switch (appState) {
    case LoginSync: {
        ++m_syncMessageCount;
        const int oldMode = m_syncMode;
        m_syncMode = LoginSync;
        if (oldMode != LoginSync) {
            m_syncTimer.start();
            if (m_aheadDecoder)
                m_syncKeys = ZemvoCore::ZemvoKeyPairSnapshot::take();
            ZemvoCore::holdConvoChangeSaves(true);
            emit signalDownloadAtLoginStart();
        }
        enqueueMessage(msg);
        break;
    }
    case LoginSyncEnd:
        syncEnd(LoginSyncEnd);
        break;
    case FlushWithAck:
        flush(FlushWithAck, true);
        break;
    case FlushNoAck:
        flush(FlushNoAck, false);
        break;
    case SenderValidation:
        senderValidated(context);
        break;
    default:
        if (!m_syncEndPending) {
            m_syncMessageCount = 0;
            m_syncMode = appState;
        }
        enqueueMessage(msg);
        break;
    }
}

// What reaches the worker logged out is not kept: the message is released
// unstored and its number stays outstanding, so the next logon downloads it
// again; a validation handed over is released as senderValidated does.
void ZemvoMessageCommitThread::releaseUnhandled(int appState, ZemvoCore::ZemvoInbox *msg,
                                                ZemvoRequestContext *context)
{
    ZemvoDBObject::deferredDelete(msg);
    if (context && appState == SenderValidation)
        context->deleteLater();
}

void ZemvoMessageCommitThread::enqueueMessage(ZemvoCore::ZemvoInbox *msg)
{
    if (!msg)
        return;
    // No row until it is queued for its save: the decoder and the message's
    // setters save as they go, and a row written before the message is in
    // its conversation would count as stored (a copy delivered again is
    // dropped) although it may never get there.
    msg->setPersist(false);
    if (!msg->senderValidationPending) {
        msg->commitStatus = readyToCommit;
        if (m_validationQueue.isEmpty()) {
            commitInOrder(msg);
            return;
        }
    } else if (msg->senderValidationRequested) {
        m_pendingValidations.insert(msg->getSenderUser(), msg->getSenderAppID());
        qCInfo(lcServices).noquote()
            << "MESSAGE COMMIT VALIDATION REQUEST: Pending Sender Validation Requests Remaining: "
                   + QString::number(m_pendingValidations.size());
    }
    m_validationQueue.append(msg);
    if (isReady(msg))
        openEarly({msg});
}

// A message whose turn has come: during the sign-in sync it is opened on the
// decoding threads behind everything before it, otherwise here and now.
void ZemvoMessageCommitThread::commitInOrder(ZemvoMessage *msg)
{
    if ((m_syncMode == LoginSync && m_aheadDecoder) || m_openedEarly.count(msg) != 0) {
        decodeAhead(msg);
        return;
    }
    commitAhead(0);
    commitOne(msg);
}

bool ZemvoMessageCommitThread::keepByClass(ZemvoMessage *msg, bool *isError) const
{
    *isError = false;
    const int cls = msg->msgClass == ZemvoCore::MsgClass_Unsupported ? ZemvoCore::getMsgClass(msg->type)
                                                                      : msg->msgClass;
    if (cls > ZemvoCore::MsgClass_Edit) {
        *isError = true;
        return false;
    }
    if (cls == ZemvoCore::MsgClass_DecryptError || cls == ZemvoCore::MsgClass_Control)
        return true;
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment || !environment->blockedUserSupported())
        return true;
    ZemvoCore::ZemvoUser *sender = msg->getSenderUser();
    const bool oneToOne = !msg->vGroupID.isEmpty() && !msg->vGroupID.startsWith(QLatin1Char('G'))
                          && !msg->vGroupID.startsWith(QLatin1Char('S'));
    return !(sender && oneToOne && sender->isBlocked);
}

// A message dropped or released is handled for good: its number settles
// with the next save.
void ZemvoMessageCommitThread::noteNotStored(const ZemvoMessage *msg)
{
    if (msg->serverMSN > 0)
        m_droppedMsns.push_back(msg->serverMSN);
    m_lastServerMsgId = msg->getMsgID();
}

// The account's position stays below a download that is not stored yet, so
// the next logon brings again what was stored above it, and a row the store
// refused may still wait in the insert list when its copy comes again.
ZemvoMessageCommitThread::Redelivery ZemvoMessageCommitThread::redelivery(const ZemvoMessage *msg) const
{
    const QString id = msg->getMsgID();
    if (id.isEmpty())
        return Redelivery::None;
    if (waitsAlready(msg))
        return Redelivery::Waiting;
    if (sentByThisDevice(msg))
        return Redelivery::Stored;
    return ZemvoDBAdapter::messageExists(id) ? Redelivery::Stored : Redelivery::None;
}

// Another login may be another device's account.
void ZemvoMessageCommitThread::forgetThisDevice()
{
    if (!m_aliasSet)
        m_thisDeviceAlias.clear();
}

// The server hands the sending device a copy of what it sent (the send
// names this device among the user's own). Its outbox row stands for it
// from the send on, but the row may get the server's id only after the copy
// is screened, or may have been deleted since: the copy is never stored.
bool ZemvoMessageCommitThread::sentByThisDevice(const ZemvoMessage *msg) const
{
    const QString &sender = msg->senderAppID;
    if (sender.isEmpty())
        return false;
    if (m_thisDeviceAlias.isEmpty() && !m_aliasSet) {
        const QString appId = ZemvoSessionSeal::sessionAppID();
        if (!appId.isEmpty())
            m_thisDeviceAlias = ZemvoSessionSeal::localAppHash(appId);
    }
    return !m_thisDeviceAlias.isEmpty() && sender == m_thisDeviceAlias;
}

// Another copy decoding ahead, or queued for its save or its conversation.
bool ZemvoMessageCommitThread::waitsAlready(const ZemvoMessage *msg) const
{
    const QString id = msg->getMsgID();
    if (m_aheadIds.contains(id))
        return true;
    for (auto it = m_waiting.constFind(id); it != m_waiting.cend() && it.key() == id; ++it) {
        if (it.value() != msg && !it.value()->isDeleted())
            return true;
    }
    return false;
}

void ZemvoMessageCommitThread::rememberWaiting(ZemvoMessage *msg)
{
    if (!msg->getMsgID().isEmpty())
        m_waiting.insert(msg->getMsgID(), msg);
}

// After a save: what the store took is no longer waiting.
void ZemvoMessageCommitThread::rebuildWaiting()
{
    m_waiting.clear();
    for (const QList<ZemvoMessage *> *list : {&m_toInsert, &m_awaitingConvo}) {
        for (ZemvoMessage *msg : *list)
            rememberWaiting(msg);
    }
}

// The copies in a batch of the sync, checked before any of it is decoded:
// the store is asked once for the whole batch, and a second copy within
// the batch waits for the first. What a later commit of the batch stores
// was waiting or a first copy already, so the answers stay true while the
// batch goes on.
std::vector<ZemvoMessageCommitThread::Redelivery> ZemvoMessageCommitThread::redeliveries(
    const QList<ZemvoMessage *> &batch) const
{
    std::vector<Redelivery> found(size_t(batch.size()), Redelivery::None);
    QStringList asked;
    for (int i = 0; i < batch.size(); ++i) {
        const QString id = batch.at(i)->getMsgID();
        if (id.isEmpty() || batch.at(i)->isDeleted() || id == QLatin1String("0"))
            continue;
        if (waitsAlready(batch.at(i)))
            found[size_t(i)] = Redelivery::Waiting;
        else if (sentByThisDevice(batch.at(i)))
            found[size_t(i)] = Redelivery::Stored;
        else
            asked << id;
    }
    const QSet<QString> stored = asked.isEmpty() ? QSet<QString>() : ZemvoDBAdapter::storedMessageIds(asked);
    QSet<QString> firstCopies;
    for (int i = 0; i < batch.size(); ++i) {
        const QString id = batch.at(i)->getMsgID();
        if (found[size_t(i)] != Redelivery::None || id.isEmpty() || batch.at(i)->isDeleted() || id == QLatin1String("0"))
            continue;
        if (stored.contains(id))
            found[size_t(i)] = Redelivery::Stored;
        else if (firstCopies.contains(id))
            found[size_t(i)] = Redelivery::Waiting;
        else
            firstCopies.insert(id);
    }
    return found;
}

ZemvoMessageCommitThread::Screened ZemvoMessageCommitThread::screen(ZemvoMessage *msg, const Redelivery *known) const
{
    Screened s;
    s.released = msg->isDeleted();
    if (s.released)
        return s;
    if (msg->getMsgID() == QLatin1String("0")) {
        qCInfo(lcServices) << "MESSAGE COMMIT: A DECOY MESSAGE!!!";
        s.drop = true;
    } else if (const Redelivery again = known ? *known : redelivery(msg); again != Redelivery::None) {
        // Delivered again: not decoded a second time (its decode context and
        // key were used), nor stored or announced twice. A stored copy
        // settles the number; a waiting one settles it when saved.
        qCDebug(lcServices).noquote() << "MESSAGE COMMIT: Duplicate message download dropped, SrvMsgID = "
                                             + msg->getMsgID();
        s.drop = true;
        s.copyWaits = again == Redelivery::Waiting;
    }
    return s;
}

void ZemvoMessageCommitThread::commitOne(ZemvoMessage *msg)
{
    const Screened screened = screen(msg);
    ZemvoMessageResult result{1, 0, 0};
    if (screened.decodes()) {
        auto *inbox = msg->isInbox() ? static_cast<ZemvoCore::ZemvoInbox *>(msg) : nullptr;
        // The key pair is consumed with the message's own insert, which
        // commitOpened saves at once (or alone, when the message is not
        // kept): never after the row, and one commit instead of two.
        result = m_decodeBody(msg, inbox ? inbox->encryptedPayload : QByteArray(), &m_keysToConsume);
    }
    commitOpened(msg, screened, result);
}

void ZemvoMessageCommitThread::commitOpened(ZemvoMessage *msg, Screened screened, const ZemvoMessageResult &result)
{
    bool drop = screened.drop;
    if (screened.decodes()) {
        bool isError = false;
        if (failed(result)) {
            ZemvoCore::logMessageError(msg, result);
            drop = true;
        } else if (!keepByClass(msg, &isError)) {
            drop = true;
        }
        if (msg->isInbox())
            static_cast<ZemvoCore::ZemvoInbox *>(msg)->encryptedPayload.clear();
        if (!drop && msg->ttl != 0 && msg->secondsToExpiry() < 1)
            drop = true;
    }
    emit signalDownloadAtLoginUpdate(int(m_syncMessageCount));
    if (drop || screened.released) {
        if (!screened.copyWaits)
            noteNotStored(msg);
        if (!screened.released) {
            msg->deleteMessage(false);
            ZemvoDBObject::deferredDelete(msg);
        }
        saveMessages(false, bulkThreshold);
        return;
    }
    if (commitOrHold(msg))
        queueCommitted(msg);
    saveMessages(false, bulkThreshold);
}

// A message of the sync waits for the rest of its batch: what has arrived
// by the time the worker gets back to its queue, or a full buffer's worth.
void ZemvoMessageCommitThread::decodeAhead(ZemvoMessage *msg)
{
    m_unscreened.append(msg);
    if (m_unscreened.size() >= maxDecodedAhead) {
        screenAhead();
    } else if (!m_screenPosted) {
        m_screenPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this]() {
                m_screenPosted = false;
                screenAhead();
            },
            Qt::QueuedConnection);
    }
}

// The batch joins the reorder buffer in arrival order; what is decoded goes
// to the pool, and the buffer's decoded head is committed.
void ZemvoMessageCommitThread::screenAhead()
{
    const QList<ZemvoMessage *> batch = std::exchange(m_unscreened, {});
    if (batch.isEmpty())
        return;
    // What was opened early was screened then; its id already counts as
    // waiting, so it is not asked about again.
    QList<ZemvoMessage *> fresh;
    for (ZemvoMessage *msg : batch) {
        if (m_openedEarly.count(msg) == 0)
            fresh.append(msg);
    }
    const std::vector<Redelivery> copies = redeliveries(fresh);
    size_t next = 0;
    for (ZemvoMessage *msg : batch) {
        Ahead entry;
        if (auto early = m_openedEarly.find(msg); early != m_openedEarly.end()) {
            entry = std::move(early->second);
            m_openedEarly.erase(early);
            // Released while it waited: let go like one never opened.
            if (msg->isDeleted())
                abandonOpened(entry);
        } else {
            entry.msg = msg;
            entry.screened = screen(msg, &copies[next++]);
            if (entry.screened.decodes()) {
                auto *inbox = msg->isInbox() ? static_cast<ZemvoCore::ZemvoInbox *>(msg) : nullptr;
                entry.steps = m_aheadDecoder(msg, inbox ? inbox->encryptedPayload : QByteArray(), m_syncKeys);
                if (entry.steps.ahead)
                    entry.item = pool().run(std::move(entry.steps.ahead));
                m_aheadIds.insert(msg->getMsgID());
            }
        }
        m_ahead.push_back(std::move(entry));
        commitAhead(maxDecodedAhead - 1);
    }
}

ZemvoDecodePool &ZemvoMessageCommitThread::pool()
{
    if (!m_pool) {
        const int threads = m_aheadThreads > 0 ? m_aheadThreads : ZemvoDecodePool::defaultThreads();
        m_pool = std::make_unique<ZemvoDecodePool>(threads, [this]() {
            QMetaObject::invokeMethod(this, [this]() { commitAhead(INT_MAX); }, Qt::QueuedConnection);
        });
    }
    return *m_pool;
}

// Only what will be finished in its turn is opened early: a message that
// decodes (screened as its batch would screen it, the store asked once for
// all of them) and whose open runs on the decoding threads. At most a
// reorder buffer's worth waits opened.
void ZemvoMessageCommitThread::openEarly(const QList<ZemvoMessage *> &waiting)
{
    if (m_syncMode != LoginSync || !m_aheadDecoder || !m_syncKeys)
        return;
    QList<ZemvoMessage *> candidates;
    for (ZemvoMessage *msg : waiting) {
        if (int(m_openedEarly.size() + candidates.size()) >= maxDecodedAhead)
            break;
        // A decoy, a released message or one opened already is left to its turn.
        if (isReady(msg) && !msg->isDeleted() && m_openedEarly.count(msg) == 0 && !msg->getMsgID().isEmpty()
            && msg->getMsgID() != QLatin1String("0"))
            candidates.append(msg);
    }
    if (candidates.isEmpty())
        return;
    const std::vector<Redelivery> copies = redeliveries(candidates);
    for (int i = 0; i < candidates.size(); ++i) {
        if (copies[size_t(i)] != Redelivery::None)
            continue; // screened and dropped in its turn
        ZemvoMessage *msg = candidates.at(i);
        auto *inbox = msg->isInbox() ? static_cast<ZemvoCore::ZemvoInbox *>(msg) : nullptr;
        Ahead entry;
        entry.msg = msg;
        entry.steps = m_aheadDecoder(msg, inbox ? inbox->encryptedPayload : QByteArray(), m_syncKeys);
        if (!entry.steps.ahead)
            continue;
        entry.item = pool().run(std::move(entry.steps.ahead));
        m_aheadIds.insert(msg->getMsgID());
        m_openedEarly.emplace(msg, std::move(entry));
    }
}

// An opened message that is not finished: its open is waited for and what
// it left open closed; it is not decoded.
void ZemvoMessageCommitThread::abandonOpened(Ahead &entry)
{
    if (entry.item)
        m_pool->waitFor(*entry.item);
    if (entry.steps.abandon)
        entry.steps.abandon();
    m_aheadIds.remove(entry.msg->getMsgID());
    entry.steps = {};
    entry.item.reset();
    entry.screened.released = true;
}

void ZemvoMessageCommitThread::commitAhead(int keep)
{
    // Everything that arrived goes before what is committed next.
    if (keep == 0)
        screenAhead();
    // A commit that leads back here (a save, a subscriber) leaves the
    // buffer to the outer call.
    if (m_committingAhead)
        return;
    m_committingAhead = true;
    const auto done = qScopeGuard([this]() { m_committingAhead = false; });
    while (!m_ahead.empty()) {
        if (const auto &item = m_ahead.front().item; item && !m_pool->isDone(*item)) {
            if (int(m_ahead.size()) <= keep)
                return;
            m_pool->waitFor(*item);
        }
        Ahead entry = std::move(m_ahead.front());
        m_ahead.pop_front();
        ZemvoMessageResult result{1, 0, 0};
        if (entry.steps.finish)
            result = entry.steps.finish(&m_keysToConsume);
        m_aheadIds.remove(entry.msg->getMsgID());
        commitOpened(entry.msg, entry.screened, result);
    }
}

// What the commit step kept is saved with its conversation: the row to
// store and the conversation's change, announced once.
void ZemvoMessageCommitThread::queueCommitted(ZemvoMessage *msg)
{
    ZemvoMessage *row = ZemvoMsgSubscriberMgr::storedRowOf(msg);
    ZemvoCore::ZemvoConvo *convo = conversationOf(msg, row);
    // While the sync holds conversation changes, a changed one is saved once
    // with the batch.
    const bool held = ZemvoCore::convoChangeSavesHeld() && convo
                      && convo->pendingNotifyKind == ZemvoCore::ZemvoConvo::NotifyChanged;
    if (held && !m_heldConvos.contains(convo))
        m_heldConvos.append(convo);
    else if (!held && (m_syncMode == Normal || m_syncMode == LoginSync || m_syncMode == LoginSyncEnd))
        ZemvoCore::ZemvoConvo::saveAndNotify(convo);
    queueForSave(row ? row : msg, m_toInsert, m_toUpdate);
}

ZemvoCore::ZemvoConvo *ZemvoMessageCommitThread::conversationOf(ZemvoMessage *msg, ZemvoMessage *row)
{
    if (row && row->getConvo())
        return row->getConvo();
    return ZemvoCore::getConvoWithVGroupID(msg->vGroupID);
}

// The commit step of the subscriber registry (acceptance, conversation,
// subscribers). A received message is stored only in its conversation:
// one whose conversation cannot be stored is held (logged once, with the
// reason), not stored and not settled, so its number stays outstanding.
// False while it is held.
bool ZemvoMessageCommitThread::commitOrHold(ZemvoMessage *msg, bool heldBefore)
{
    // The conversation's list takes the message in silently: it is announced
    // once, when it is queued for its save.
    msg->setNotify(false);
    QString failure;
    ZemvoMsgSubscriberMgr *subscribers = m_host ? m_host->subscriberMgr() : nullptr;
    if (!subscribers || subscribers->commitMessage(msg, &failure))
        return true;
    if (!heldBefore) {
        qCWarning(lcServices).noquote() << "MESSAGE COMMIT: Held until its conversation is stored, SrvMsgID = "
                                               + msg->getMsgID() + ": " + failure;
        ZemvoCore::ZemvoAccount *account = ZemvoCore::ZemvoMessageEnvironment::currentAccount();
        if (account && msg->serverMSN > 0)
            account->serverMsnPosition().markOutstanding(msg->serverMSN);
    }
    m_awaitingConvo.append(msg);
    rememberWaiting(msg);
    return false;
}

// Held messages try their conversation again with every save.
void ZemvoMessageCommitThread::retryHeldMessages()
{
    const QList<ZemvoMessage *> held = std::exchange(m_awaitingConvo, {});
    for (ZemvoMessage *msg : held) {
        if (msg->isDeleted())
            noteNotStored(msg);
        else if (commitOrHold(msg, true))
            queueCommitted(msg);
    }
}

void ZemvoMessageCommitThread::queueForSave(ZemvoMessage *msg, QList<ZemvoMessage *> &insert,
                                            QList<ZemvoMessage *> &update)
{
    if (msg->isDeleted()) {
        noteNotStored(msg);
        return;
    }
    (msg->id() == -1 ? insert : update).append(msg);
    if (&insert == &m_toInsert && msg->id() == -1)
        rememberWaiting(msg);
    msg->setPersist(true);
    msg->setNotify(true);
    msg->setModified(true);
    msg->state = ZemvoCore::MsgState_Committed;
    msg->notifyAdded();
}

bool ZemvoMessageCommitThread::saveMessages(bool force, int threshold)
{
    if (m_syncMode == LoginSync && !force && m_toInsert.size() + m_toUpdate.size() < threshold)
        return false;
    retryHeldMessages();
    if (ZemvoCore::convoChangeSavesHeld())
        saveHeldConversations();
    int saved = 0;
    // The key pairs the decoded messages used are consumed, and the account's
    // highest consumed id written, in the transaction that stores the rows.
    ZemvoCore::ZemvoBulkCompanion usedKeys;
    if (!m_keysToConsume.isEmpty())
        usedKeys.write = [this]() { return ZemvoCore::ZemvoKeyPair::consumeAll(m_keysToConsume); };
    if (!m_toInsert.isEmpty()) {
        const int inserted = ZemvoCore::bulkInsertMessages(m_toInsert, true, &usedKeys);
        saved += inserted;
        if (inserted < m_toInsert.size())
            qCWarning(lcServices).noquote() << "MESSAGE COMMIT: Could not complete database bulk insert, only "
                                                   + QString::number(inserted) + "/"
                                                   + QString::number(m_toInsert.size()) + " messages inserted.";
    }
    if (usedKeys.write && !usedKeys.stored)
        usedKeys.stored = usedKeys.write(); // no rows to go with them
    if (usedKeys.stored) {
        for (ZemvoCore::ZemvoKeyPair *key : std::as_const(m_keysToConsume))
            ZemvoDBObject::deferredDelete(key);
        m_keysToConsume.clear();
    }
    if (!m_toUpdate.isEmpty()) {
        const int updated = ZemvoCore::bulkUpdateMessages(m_toUpdate, true);
        saved += updated;
        if (updated < m_toUpdate.size())
            qCWarning(lcServices).noquote() << "MESSAGE COMMIT: Could not complete database bulk update, only "
                                                   + QString::number(updated) + "/"
                                                   + QString::number(m_toUpdate.size()) + " messages updated.";
    }
    // Rows the store refused stay queued and go again with the next save; the
    // store keeps their numbers outstanding, so the position stays below them.
    QList<ZemvoMessage *> retained;
    for (ZemvoMessage *m : std::as_const(m_toInsert)) {
        if (m->id() == -1 && !m->isDeleted())
            retained.append(m);
    }
    ZemvoCore::ZemvoAccount *account = ZemvoCore::ZemvoMessageEnvironment::currentAccount();
    const std::vector<qint64> dropped = std::exchange(m_droppedMsns, {});
    if (account && !dropped.empty() && !account->serverMsnPosition().settle(dropped))
        qCCritical(lcServices).noquote() << "SET LAST MSN ERROR (Last Deleted Check): For SrvMsgID = "
                                                + m_lastServerMsgId + "(deleted)";
    m_toInsert = retained;
    m_toUpdate.clear();
    rebuildWaiting();
    m_keyCount += saved;
    if (m_syncMode != Normal || force) {
        qCInfo(lcServices).noquote() << "MESSAGE COMMIT: Save completed, State = " + modeName(m_syncMode)
                                            + ", Actual Saved = " + QString::number(saved) + ", Last MSN = "
                                            + QString::number(account ? account->lastMsgId() : 0);
        slotCheckRotateKeys();
    } else if (m_keyCount >= keyRotationEvery) {
        slotCheckRotateKeys();
    }
    return true;
}

// The batch's conversations, each saved and announced once.
void ZemvoMessageCommitThread::saveHeldConversations()
{
    for (ZemvoCore::ZemvoConvo *convo : std::exchange(m_heldConvos, {}))
        ZemvoCore::ZemvoConvo::saveAndNotify(convo);
    ZemvoCore::ZemvoConvo::flushPendingNotifications();
}

void ZemvoMessageCommitThread::replenish(int count)
{
    auto factory = ZemvoCore::ZemvoKeyPairFactory::instance();
    if (factory && count > 0)
        factory->replenishKeyPairs(count);
}

void ZemvoMessageCommitThread::slotCheckRotateKeys()
{
    if (m_keyCount == 0)
        return;
    qCInfo(lcServices).noquote() << "MESSAGE COMMIT: Rotating keys, state = " + modeName(m_syncMode)
                                        + ", KeyCount = " + QString::number(m_keyCount);
    replenish(m_keyCount);
    m_keyCount = 0;
}

void ZemvoMessageCommitThread::syncEnd(int mode)
{
    commitAhead(0);
    // The messages still held behind a validation belong to the sync: they
    // are opened ahead with its key pairs once it is answered.
    if (!m_validationQueue.isEmpty()) {
        m_syncEndPending = true;
        return;
    }
    m_syncKeys.reset();
    m_syncEndPending = false;
    emit signalDownloadAtLoginUpdate(int(m_syncMessageCount));
    m_syncMode = mode;
    saveMessages(true, bulkThreshold);
    applyDeviceSync();

    m_syncDurationMs = 0;
    m_syncRate = 0;
    m_syncSummary = QString::number(m_syncMessageCount) + " messages downloaded";
    if (m_syncMessageCount != 0) {
        m_syncDurationMs = m_syncTimer.isValid() ? m_syncTimer.elapsed() : 0;
        m_syncRate = m_syncDurationMs == 0 ? -1.0 : double(m_syncMessageCount) / (double(m_syncDurationMs) / 1000.0);
    } else {
        m_syncSummary += QLatin1Char('.');
    }
    qCInfo(lcServices).noquote() << "MESSAGE COMMIT SYNC END: Completed, " + m_syncSummary;
    saveHeldConversations();
    ZemvoCore::holdConvoChangeSaves(false);
    endBackupHolds();
    m_syncMessageCount = 0;
    m_syncTimer.invalidate();
    qCDebug(lcServices) << "NEW KEYPAIR MAINTENANCE: is configured.";
    // Keys skipped over by the sync get their expiry time, and keys past it
    // are deleted: a used or skipped private key must not outlive its time.
    ZemvoCore::ZemvoKeyPair::markKeyExpireTimes();
    emit signalDownloadAtLoginEnd(m_syncRate);
}

// The push channel holds the backups while the sign-in sync runs: they go
// again from its end, and a backup that came due meanwhile goes now.
void ZemvoMessageCommitThread::endBackupHolds()
{
    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    if (!tasks)
        return;
    tasks->holdConvoBackup(false);
    if (ZemvoCore::ZemvoConvo::convoBackupNeeded.load())
        queueBackup(tasks, new ZemvoConvoBackupContext);
    tasks->holdContactBackup(false);
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (session && session->account() && session->account()->needsBackup)
        queueBackup(tasks, new ZemvoContactBackupContext);
}

void ZemvoMessageCommitThread::queueBackup(ZemvoTaskService *tasks, ZemvoRequestContext *backup)
{
    if (!tasks->makeRequest(backup, true, 0))
        backup->deleteLater();
}

void ZemvoMessageCommitThread::flush(int mode, bool report)
{
    commitAhead(0);
    m_syncMode = mode;
    saveMessages(true, bulkThreshold);
    if (ZemvoCore::convoChangeSavesHeld()) {
        saveHeldConversations();
        ZemvoCore::holdConvoChangeSaves(false);
    }
    qDeleteAll(m_deviceSyncReports);
    m_deviceSyncReports.clear();
    m_pendingValidations.clear();
    for (auto &[msg, entry] : m_openedEarly)
        abandonOpened(entry);
    m_openedEarly.clear();
    for (ZemvoMessage *m : std::as_const(m_validationQueue))
        ZemvoDBObject::deferredDelete(m);
    m_validationQueue.clear();
    m_syncMessageCount = 0;
    if (report)
        emit signalDownloadFlushComplete();
    qCInfo(lcServices) << "MESSAGE COMMIT FLUSH: completed";
}

void ZemvoMessageCommitThread::senderValidated(ZemvoRequestContext *context)
{
    if (!context)
        return;
    // The validation belongs to the thread that asked for it, whose event
    // loop deletes it as soon as the delete is posted: it is released only
    // once this worker is done reading it.
    const auto release = qScopeGuard([context]() { context->deleteLater(); });
    if (context->apiStatus != 0 || context->result != 1)
        return;
    auto *update = qobject_cast<ZemvoUserValidateUpdate *>(context);
    ZemvoCore::ZemvoUser *sender = update ? update->validatedSender() : nullptr;
    if (!sender) {
        qCCritical(lcServices) << "MESSAGE COMMIT: Invalid sender instance returned from user validation response.";
        return;
    }
    if (context->getArgument(argRoomValidityUpdate).toBool())
        recordRoomKeyChange(sender);
    markSenderValidated(sender);
    // Messages leave the queue in arrival order as soon as the head may go,
    // whichever validation made it ready; in the sign-in sync they are
    // opened on the decoding threads like those that never waited.
    while (!m_validationQueue.isEmpty() && isReady(m_validationQueue.first()))
        commitInOrder(m_validationQueue.takeFirst());
    // What the answer made ready is opened while earlier messages still
    // wait for their senders'.
    openEarly(m_validationQueue);
    if (m_syncEndPending)
        syncEnd(Normal);
}

// A room that holds another signing key for the sender than the one the
// server now reports: the room's key is not replaced behind the user's back.
// The sender is marked as having a changed key, which conversation control
// shows and asks the user to confirm, as for any other key change.
void ZemvoMessageCommitThread::recordRoomKeyChange(ZemvoCore::ZemvoUser *sender)
{
    qCInfo(lcServices) << "MESSAGE COMMIT: Updating the room validity";
    ZemvoConvoList *list = ZemvoCore::getConvoList();
    if (!list)
        return;
    bool changed = false;
    const QList<ZemvoDBObject *> items = list->lockAndGetItems(true);
    for (ZemvoDBObject *item : items) {
        auto *convo = dynamic_cast<ZemvoCore::ZemvoConvo *>(item);
        if (!convo || convo->convoType != 1 || !convo->hasMember(sender))
            continue;
        const auto entry = convo->getMemberSigningKeyEntry(sender);
        if (entry && !entry->signingKey.isEmpty() && entry->signingKey != sender->signingKey())
            changed = true;
    }
    if (changed) {
        qCWarning(lcServices) << "MESSAGE COMMIT: Room member signing key changed; kept unverified until confirmed.";
        sender->setSigningKeyChanged();
        sender->Save();
    }
}

void ZemvoMessageCommitThread::markSenderValidated(ZemvoCore::ZemvoUser *sender)
{
    for (ZemvoMessage *m : std::as_const(m_validationQueue)) {
        if (m->getSenderUser() != sender)
            continue;
        if (!m->refreshSenderApp()) {
            qCCritical(lcServices).noquote()
                << "MESSAGE COMMIT: Cannot refresh message sender appID (will be dropped), cannot commit. Sender = "
                       + sender->getUserID() + ", SenderAppID = " + m->getSenderAppID()
                       + ", MsgType = " + ZemvoCore::msgTypeName(m->type);
            m->deleteMessage(false);
            ZemvoDBObject::deferredDelete(m);
        }
        m->commitStatus = readyToCommit;
    }
    m_pendingValidations.remove(sender);
    qCInfo(lcServices).noquote() << "MESSAGE COMMIT VALIDATION COMPLETE: Pending Sender Validation Requests Remaining: "
                                        + QString::number(m_pendingValidations.size());
}

void ZemvoMessageCommitThread::slotCommitDeviceSync(int, ZemvoDeviceSyncList reports)
{
    qDeleteAll(m_deviceSyncReports);
    m_deviceSyncReports = reports;
}

void ZemvoMessageCommitThread::applyDeviceSync()
{
    ZemvoDeviceSyncList unknown;
    while (!m_deviceSyncReports.isEmpty()) {
        ZemvoDeviceSyncReport *report = m_deviceSyncReports.takeFirst();
        bool known = false;
        ZemvoDeviceSyncReport local;
        const bool applied = report->applyToStore(&known, &local);
        if (!known) {
            unknown.append(report);
            continue;
        }
        if (!applied) {
            // The conversation's own state is newer: the push channel tells
            // the server so (it reports nothing until it exists).
            qCInfo(lcServices) << "MESSAGE COMMIT: READ-SYNC CORRECTION";
        }
        delete report;
    }
    if (!unknown.isEmpty())
        emit signalClearDeviceSync(unknown);
}

// ---- download-job road ----

void ZemvoMessageCommitThread::slotCommitRequest(ZemvoMsgDownloadContext *context)
{
    // The worker owns every reply handed to it, read or not.
    if (m_loginState != loggedIn) {
        delete context;
        return;
    }
    if (!context) {
        qCCritical(lcServices) << "MESSAGE COMMIT: Invalid request context received.";
        return;
    }
    commitAhead(0);
    ZemvoDownloadJobContext *job = context->job;
    const int index = context->requestId;
    if (!job) {
        qCCritical(lcServices) << "MESSAGE COMMIT: Invalid job context received.";
    } else if (job->isDiscarded() || job->isWithdrawn(index)) {
        // A discarded job, or a message gone back for another download: its
        // reply is left unread, so the message decodes when it comes again.
        qCInfo(lcServices).noquote() << "MESSAGE COMMIT: Reply for discarded job #" + QString::number(job->jobNumber());
    } else {
        const ZemvoMessageResult result = processDownloadedMessage(job, index, context->message, context->data);
        if (failed(result))
            ZemvoCore::logMessageError(context->message, result);
        queueJobResult(job, index);
    }
    delete context;
}

ZemvoMessageResult ZemvoMessageCommitThread::processDownloadedMessage(ZemvoDownloadJobContext *job, int,
                                                                      ZemvoMessage *message, const QByteArray &reply)
{
    ZemvoMessageResult result{1, 0, 0};
    bool drop = false;
    bool isError = false;
    bool duplicate = false;
    const int apiStatus = reply.isEmpty() ? -2 : downloadErrorCheck(reply);
    if (apiStatus != 0) {
        result = {1, apiStatus, codeDownloadError};
        qCDebug(lcServices).noquote() << "MESSAGE COMMIT: API Error, " + QString::number(apiStatus);
        isError = apiStatus == apiEmptyUserList || apiStatus < 0;
        drop = isError;
    } else if (message->getMsgID() == QLatin1String("0")) {
        qCDebug(lcServices) << "MESSAGE COMMIT: A DECOY MESSAGE!!!";
        isError = drop = true;
    } else if (redelivery(message) != Redelivery::None) {
        // As on the push channel: a message already stored or waiting is
        // neither decoded again (its key was used) nor stored twice.
        qCDebug(lcServices).noquote() << "MESSAGE COMMIT: Duplicate message download dropped, SrvMsgID = "
                                             + message->getMsgID();
        isError = drop = duplicate = true;
    } else {
        // Its row is saved with its job's turn, later: the pair is consumed now.
        result = m_decodeBody(message, reply, nullptr);
        if (failed(result))
            isError = drop = true;
        else if (!keepByClass(message, &isError))
            drop = true;
    }
    if (isError)
        ++job->errorMessages;
    else
        ++job->newMessages;
    message->commitStatus = readyToCommit;
    job->processedCount = job->newMessages + job->errorMessages;
    markJobProcessed(job);
    // A duplicate is only released: deleting it now would take the stored
    // copy (same message id) off its conversation's list.
    if (drop)
        message->deleteMessage(!duplicate && result.apiCode != apiEmptyUserList);
    return result;
}

// State 3 once every message still part of the job was processed (a message
// that could not be asked for counts as processed).
void ZemvoMessageCommitThread::markJobProcessed(ZemvoDownloadJobContext *job)
{
    int unsent = 0;
    for (int i = 0; i < job->messages.size(); ++i)
        unsent += job->isUnsent(i) ? 1 : 0;
    if (job->state == ZemvoDownloadJobContext::AllReplied && job->processedCount + unsent == job->expectedCount())
        job->setState(ZemvoDownloadJobContext::AllProcessed);
}

void ZemvoMessageCommitThread::queueJobResult(ZemvoDownloadJobContext *job, int index)
{
    ZemvoDownloadJobQueue &queue = ZemvoDownloadJobQueue::instance();
    if (!queue.isHeadOfQueue(job)) {
        qCInfo(lcServices).noquote() << "MESSAGE COMMIT: Queued job #" + QString::number(job->jobNumber()) + ", "
                                            + QString::number(index + 1) + " of "
                                            + QString::number(job->messages.size()) + " messages.";
        if (!m_clearTimerArmed) {
            m_clearTimerArmed = true;
            m_scheduler(clearPendingJobsMs, this, [this]() { slotClearPendingJobs(); });
        }
        return;
    }
    drainJobs(job);
}

bool ZemvoMessageCommitThread::commitReady(int index, ZemvoDownloadJobContext *job)
{
    if (!job || index != job->nextCommitIndex || index >= job->messages.size())
        return false;
    if (job->isWithdrawn(index) || job->isUnsent(index)) {
        ++job->nextCommitIndex; // never comes in this job
        return true;
    }
    ZemvoMessage *message = job->messages.at(index);
    if (!message || !isReady(message))
        return false;
    if (!message->isDeleted()) {
        message->fetchedByJob = true;
        message->commitSyncMode = job->appContext;
        if (!commitOrHold(message)) {
            // Held by the worker, not stored with the job.
            commitIntoJob(job, nullptr);
            return true;
        }
        ZemvoMessage *row = ZemvoMsgSubscriberMgr::storedRowOf(message);
        ZemvoCore::ZemvoConvo::saveAndNotify(conversationOf(message, row));
        if (row)
            message = row;
    }
    commitIntoJob(job, message);
    return true;
}

void ZemvoMessageCommitThread::commitIntoJob(ZemvoDownloadJobContext *job, ZemvoMessage *message)
{
    ++job->committedCount;
    ++job->nextCommitIndex;
    if (message && !message->isDeleted())
        queueForSave(message, job->toInsert, job->toUpdate);
    else if (message)
        ZemvoDBObject::deferredDelete(message); // dropped: nothing else holds it
    if (job->state == ZemvoDownloadJobContext::AllProcessed && job->processedCount == job->committedCount) {
        qCDebug(lcServices).noquote() << "MESSAGE COMMIT (" + modeName(job->appContext) + "): Completed Commit job #"
                                             + QString::number(job->jobNumber()) + ", "
                                             + QString::number(job->newMessages) + " new messages committed, "
                                             + QString::number(job->errorMessages) + " message errors, "
                                             + QString::number(job->elapsedMs()) + " milliseconds. ";
        job->setState(ZemvoDownloadJobContext::AllCommitted);
    }
}

void ZemvoMessageCommitThread::drainJobs(ZemvoDownloadJobContext *job)
{
    ZemvoDownloadJobQueue &queue = ZemvoDownloadJobQueue::instance();
    while (job) {
        while (commitReady(job->nextCommitIndex, job)) {
        }
        // A job whose last messages were withdrawn or never sent completes
        // once everything it still holds is committed.
        if (job->state == ZemvoDownloadJobContext::AllProcessed && job->processedCount == job->committedCount)
            job->setState(ZemvoDownloadJobContext::AllCommitted);
        if (job->state != ZemvoDownloadJobContext::AllCommitted)
            return;
        finishJob(job);
        m_clearTimerArmed = false;
        job = queue.headJob();
    }
}

void ZemvoMessageCommitThread::finishJob(ZemvoDownloadJobContext *job)
{
    if (m_loginState != loggedIn)
        return;
    if (job->keyConsumingCount != 0)
        replenish(job->keyConsumingCount);
    if (!job->isDiscarded())
        saveJobMessages(job);
    ZemvoDownloadJobQueue &queue = ZemvoDownloadJobQueue::instance();
    queue.dequeueJob(job);
    const int appContext = job->appContext;
    job->release();
    const int length = queue.size();
    if (length > m_highWatermark) {
        m_highWatermark = length;
        qCInfo(lcServices).noquote() << "MESSAGE COMMIT (" + modeName(appContext)
                                            + "): Pending jobs high watermark set, " + QString::number(length)
                                            + " pending jobs.";
    }
}

// Rows a bulk save did not store are not lost with the job: they join the
// worker's own save list and are retried with its next save.
void ZemvoMessageCommitThread::saveJobMessages(ZemvoDownloadJobContext *job)
{
    if (!job->toInsert.isEmpty()) {
        const int inserted = ZemvoCore::bulkInsertMessages(job->toInsert, true);
        if (inserted < job->toInsert.size()) {
            qCDebug(lcServices).noquote() << "MESSAGE JOB SAVE: Could not complete database bulk insert, only "
                                                 + QString::number(inserted) + "/"
                                                 + QString::number(job->toInsert.size()) + " messages inserted.";
            for (ZemvoMessage *m : std::as_const(job->toInsert)) {
                if (m->id() == -1 && !m->isDeleted()) {
                    m_toInsert.append(m);
                    rememberWaiting(m);
                }
            }
        }
    }
    if (!job->toUpdate.isEmpty()) {
        const int updated = ZemvoCore::bulkUpdateMessages(job->toUpdate, true);
        if (updated < job->toUpdate.size())
            qCDebug(lcServices).noquote() << "MESSAGE JOB SAVE: Could not complete database bulk update, only "
                                                 + QString::number(updated) + "/"
                                                 + QString::number(job->toUpdate.size()) + " messages updated.";
    }
    job->toInsert.clear();
    job->toUpdate.clear();
}

void ZemvoMessageCommitThread::slotJobChanged(ZemvoDownloadJobContext *job)
{
    if (m_loginState != loggedIn || !job)
        return;
    markJobProcessed(job);
    ZemvoDownloadJobQueue &queue = ZemvoDownloadJobQueue::instance();
    if (queue.isHeadOfQueue(job))
        drainJobs(job);
}

// A head job that never completes would hold every later job back. After the
// clearing delay every job gives back the messages it has no reply for (they
// are downloaded again) and goes on with what it has, so nothing that did
// arrive is lost and nothing is stored out of order.
void ZemvoMessageCommitThread::slotClearPendingJobs()
{
    if (!m_clearTimerArmed)
        return;
    m_clearTimerArmed = false;
    ZemvoDownloadJobQueue &queue = ZemvoDownloadJobQueue::instance();
    const int count = queue.size();
    qCDebug(lcServices).noquote() << "PENDING DOWNLOAD JOBS: clearing " + QString::number(count) + " jobs.";
    ZemvoDownloadJobContext *head = queue.headJob();
    while (head) {
        const QList<ZemvoMessage *> back = head->withdrawUnreplied();
        if (!back.isEmpty() && m_host)
            m_host->requeueDownloads(back, head->appContext);
        markJobProcessed(head);
        drainJobs(head);
        ZemvoDownloadJobContext *next = queue.headJob();
        if (next == head)
            break; // replies already on their way keep it; they finish it
        head = next;
    }
}
