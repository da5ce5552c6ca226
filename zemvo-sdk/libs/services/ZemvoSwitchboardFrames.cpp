// What the push-channel worker does with each frame the server sends, and
// the read-state and presence frames it sends itself.
#include "ZemvoSwitchboardThread.h"

#include "ZemvoAccount.h"
#include "ZemvoConvo.h"
#include "ZemvoInbox.h"
#include "ZemvoLogger.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSocket.h"
#include "ZemvoStoreTurn.h"
#include "ZemvoSwitchboardCodec.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoTaskService.h"

#include <QTimer>

namespace {
const QString kPrefix = QStringLiteral("SWITCHBOARD THREAD: ");

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

}

// Parses one opened frame and dispatches it by its content. Account frames go to accountEvents,
// downloads and confirmations pass through the server's numbering in downloads, and the rest are
// mostly announced directly through signals.
void ZemvoSwitchboardThread::slotReceivedProtobufMsg(const QByteArray &data)
{
    SwitchboardMessage frame;
    if (!frame.ParseFromArray(data.constData(), data.size())) {
        qCCritical(lcServices, "SWITCHBOARD THREAD: Error - Protocol Buffer Parsing Error.");
        // Bytes that do not parse still show that the connection is alive, so they count as
        // activity and answer an outstanding ping, just as parsed frames do after the switch.
        activitySeen = true;
        pingOutstanding = false;
        return;
    }
    switch (frame.content_case()) {
    case SwitchboardMessage::kLogon:
        handleLoginResponse(frame.logon());
        break;
    case SwitchboardMessage::kDeviceSync:
        handleDeviceSync(frame.device_sync());
        break;
    case SwitchboardMessage::kVinfo:
        qCInfo(lcServices, "SWITCHBOARD THREAD: User Verification Video Update.");
        emit service->signalUserVideoUpdate(text(frame.vinfo().info()));
        break;
    case SwitchboardMessage::kDeleteUser:
        qCInfo(lcServices, "SWITCHBOARD THREAD: Admin Device Suspend.");
        emit service->signalAdminDeviceSuspend();
        break;
    case SwitchboardMessage::kKickUser:
        accountEvents.handleKickUser(frame.kick_user());
        break;
    case SwitchboardMessage::kContactSync: {
        const auto &c = frame.contact_sync();
        qCDebug(lcServices).noquote() << QStringLiteral("SWITCHBOARD THREAD: User Contact Update:\n\tUsername : ")
                                             + text(c.uname()) + QStringLiteral("\n\tUserHash : ") + text(c.user())
                                             + QStringLiteral("\n\tFirst    : ") + text(c.first_name())
                                             + QStringLiteral("\n\tMiddle   : ") + text(c.middle_name())
                                             + QStringLiteral("\n\tLast     : ") + text(c.last_name())
                                             + QStringLiteral("\n\tStatus   : ") + QString::number(c.status())
                                             + QStringLiteral("\n\tBot      : ") + QString::number(c.bot());
        // The contact fields are used for the debug line only; the signal carries none of them and
        // merely asks for a refresh.
        emit signalRefreshSelfStatus();
        break;
    }
    case SwitchboardMessage::kNewSettings:
        accountEvents.handleNewSettings(frame.new_settings());
        break;
    case SwitchboardMessage::kDownloadMessage:
        // In this switch only downloads and the sync end branch on mock mode.
        if (mockMode)
            downloads.checkMockDownload(frame.download_message());
        else
            handleDownloadMessage(frame.download_message());
        break;
    case SwitchboardMessage::kSyncEnd:
        if (mockMode)
            downloads.endMockSync(account());
        else
            handleSyncEnd();
        break;
    case SwitchboardMessage::kContactBackup:
        accountEvents.handleContactBackup(frame.contact_backup());
        break;
    case SwitchboardMessage::kAlert:
        qCInfo(lcServices).noquote() << kPrefix + QStringLiteral("Push Notification: ")
                                            + ZemvoLogger::redacted(text(frame.alert().text()));
        // The signal carries the full text, while the log line above gets the redacted one.
        emit service->signalPushNotification(text(frame.alert().text()));
        break;
    case SwitchboardMessage::kNetworkUpdate:
        accountEvents.handleNetworkUpdate();
        break;
    case SwitchboardMessage::kDeviceAdd: {
        const auto &add = frame.device_add();
        auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
        qCInfo(lcServices).noquote() << kPrefix + QStringLiteral("Received device add request (acceptBackup = ")
                                            + flag(add.accept_message_backup()) + QStringLiteral(", hideRequest = ")
                                            + flag(add.hide_request()) + QLatin1Char(')');
        emit service->signalDeviceAddRequest(add.accept_message_backup(), add.hide_request());
        break;
    }
    case SwitchboardMessage::kDeviceVerification:
        accountEvents.handleDeviceVerification(frame.device_verification());
        break;
    case SwitchboardMessage::kSendConfirmation:
        handleSendConfirmation(frame.send_confirmation());
        break;
    default:
        qCWarning(lcServices, "SWITCHBOARD THREAD: Error - Protocol Buffer Unknown Message Type.");
        break;
    }
    activitySeen = true;
    pingOutstanding = false;
}

void ZemvoSwitchboardThread::handleDownloadMessage(const SwitchboardMessage_DownloadMessage &download)
{
    // Downloads that still arrive once the sync has paused are dropped before their number is
    // counted or marked outstanding. The server delivers them again after the next logon, so
    // nothing may be recorded for them here.
    if (sessionState == SyncWait)
        return;
    if (!downloads.receive(download, account()))
        return;
    retryHeldDownloads();
    // Tested after the retry, so the download that crosses the limit is still handed on. The state
    // changes before the socket is closed, so whatever reacts to the close already finds SyncWait,
    // the only state slotSyncDownloadResume continues from.
    if (downloads.syncPastLimit()) {
        sessionState = SyncWait;
        closeSocket(QWebSocketProtocol::CloseCodeNormal, QString());
    }
}

// The download just received is held behind the ones whose sender could
// not be created yet: each is tried in delivery order, with every later
// download and at the end of each sync.
void ZemvoSwitchboardThread::retryHeldDownloads()
{
    // takeHeld empties the member list and returns its contents, so makeInbox can append failures
    // to it while this loop runs over the taken copy. With 5, 6 and 7 held and no sender for 6,
    // rows 5 and 7 are committed and 6 alone is held again; order is kept among the held ones.
    for (const SwitchboardMessage_DownloadMessage &download : downloads.takeHeld()) {
        if (ZemvoCore::ZemvoInbox *inbox = downloads.makeInbox(download))
            commitInbox(inbox);
    }
}

void ZemvoSwitchboardThread::commitInbox(ZemvoCore::ZemvoInbox *inbox)
{
    // The current login time goes along so that a later answer can be matched to its login in
    // slotValidationComplete.
    validations->validateSender(inbox, loginTimeMs);
    // The row belongs to this method until the commit worker takes it, so a refused row is deleted
    // here. Its number is not settled and stays outstanding in the account's download position.
    if (!handToCommitWorker(downloads.commitContext(), inbox, nullptr))
        delete inbox;
}

void ZemvoSwitchboardThread::handleSyncEnd()
{
    // Must come before endSync, which switches the context to CommitLive: the held downloads still
    // belong to the sync and are handed on with its context. The closing CommitLoginComplete is
    // named explicitly for the same reason, and it follows the rows so that the worker gets it
    // after them.
    retryHeldDownloads();
    downloads.endSync();
    reportState(StatusSyncEnd, QString(), downloads.flowControlSeq());
    handToCommitWorker(CommitLoginComplete, nullptr, nullptr);
}

void ZemvoSwitchboardThread::slotValidationComplete(ZemvoUserValidateUpdate *context)
{
    if (!context)
        return;
    // While the sync is paused an answer counts whatever login it was asked in. When logged in it
    // counts only if it carries this login's time, so a late answer from before a reconnection is
    // not taken as current.
    const bool current = sessionState == SyncWait
                         || (sessionState == LoggedIn && ZemvoSwitchboardValidations::loginTimeOf(context) == loginTimeMs);
    switch (validations->answer(context, current)) {
    case ZemvoSwitchboardValidations::Validated:
        // The commit worker takes over the validated context; if it cannot be handed over, it is
        // disposed of here. The other cases leave the context untouched in this method.
        if (!handToCommitWorker(CommitValidated, nullptr, context))
            context->deleteLater();
        break;
    case ZemvoSwitchboardValidations::Flush:
        flushCommits(CommitReloginFailed);
        break;
    case ZemvoSwitchboardValidations::Close:
        // The commit worker is told of the failure before the socket goes down. The activity and
        // ping marks are cleared afterwards, since they described the connection just closed.
        flushCommits(CommitReloginFailed);
        qCWarning(lcServices).noquote() << kPrefix + QStringLiteral("Performing forced socket close from error = ")
                                               + QStringLiteral("Validation Failure");
        closeSocket(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Validation Failure"));
        activitySeen = false;
        pingOutstanding = false;
        break;
    case ZemvoSwitchboardValidations::Ignored:
    case ZemvoSwitchboardValidations::Retried:
        break;
    }
}

void ZemvoSwitchboardThread::handleDeviceSync(const SwitchboardMessage_DeviceSync &sync)
{
    const ZemvoSwitchboardReadSync::Received received = readSync.handleDeviceSync(sync);
    for (const ZemvoSwitchboardReadSync::Correction &correction : received.corrections) {
        const ZemvoDeviceSyncReport &local = correction.state;
        // Seconds and microseconds are joined because the slot expects microseconds, and the codec
        // splits them again: 12 s and 34 µs become 12000034, then 12 and 34. The slot takes the
        // write lock itself, so none is held around this loop.
        slotReportDeviceSync(local.vgroupID, local.readTime, local.secs * 1000000 + local.microSecs,
                             correction.unreadCount, QStringLiteral("CORRECTION"));
    }
    // The deferred reports are owned here until the commit worker accepts them; if it does not,
    // they are deleted.
    if (!received.deferred.isEmpty() && !handDeviceSyncToCommitWorker(downloads.commitContext(), received.deferred))
        qDeleteAll(received.deferred);
}

void ZemvoSwitchboardThread::slotReportDeviceSync(const QString &vgroupID, qlonglong lastViewTime,
                                                  qlonglong lastReadTime, int unreadCount, const QString &reportLabel)
{
    // Taken before the state check and held until the frame is sent, so no other sender using this
    // lock can come in between. Outside LoggedIn the report is dropped, not queued for later.
    QWriteLocker locker(&lock);
    if (sessionState != LoggedIn)
        return;
    qCDebug(lcServices).noquote() << QStringLiteral("Report Device Sync: unread count") + QString::number(unreadCount);
    const SwitchboardMessage frame = ZemvoSwitchboardCodec::deviceSyncFrame(vgroupID, lastViewTime, lastReadTime, unreadCount);
    qCDebug(lcServices).noquote() << kPrefix + QStringLiteral("User Device Sync sent, [") + vgroupID + QStringLiteral(", ")
                                         + QString::number(lastViewTime) + QStringLiteral(", ")
                                         + QString::number(lastReadTime / 1000000) + QStringLiteral(", ")
                                         + QString::number(lastReadTime % 1000000) + QLatin1Char(']');
    sendFrame(ZemvoSwitchboardCodec::serialize(frame, "SWITCHBOARD THREAD: Error - Failed to retrieve device sync info from protobuf:"),
              frame, reportLabel);
}

void ZemvoSwitchboardThread::slotClearDeviceSync(const ZemvoDeviceSyncList &reports)
{
    QWriteLocker locker(&lock);
    const SwitchboardMessage frame =
        ZemvoSwitchboardCodec::clearedDeviceSyncFrame(reports, ZemvoCore::getTotalUnreadCount());
    // This slot owns the reports. They are freed before the state check, so that no early return
    // leaks them, and after the frame was built, because building it reads their ids.
    qDeleteAll(reports);
    if (sessionState != LoggedIn)
        return;
    sendFrame(ZemvoSwitchboardCodec::serialize(frame, "SWITCHBOARD THREAD: Error - Failed to retrieve read sync info from protobuf:"),
              frame, QStringLiteral("Read Sync CLEAR"));
}

void ZemvoSwitchboardThread::slotPresenceStatus(SwitchboardMessage_Presence_Status status)
{
    QWriteLocker locker(&lock);
    // A presence change outside LoggedIn is discarded; it is not sent again after the next logon
    // from here.
    if (sessionState != LoggedIn)
        return;
    const SwitchboardMessage frame = ZemvoSwitchboardCodec::presenceFrame(status);
    sendFrame(ZemvoSwitchboardCodec::serialize(frame, "SWITCHBOARD THREAD: Error - Failed to retrieve presence info from protobuf:"),
              frame, QStringLiteral("Presence"));
}

void ZemvoSwitchboardThread::slotSyncDownloadLimit(qlonglong max)
{
    qCInfo(lcServices).noquote() << kPrefix + stateName(sessionState) + QStringLiteral(". Setting Sync Download Limit = ")
                                        + QString::number(max) + QStringLiteral(" messages.");
    // Only the limit changes. A sync already paused in SyncWait stays paused until
    // slotSyncDownloadResume is called.
    downloads.setSyncLimit(max);
}

void ZemvoSwitchboardThread::slotSyncDownloadResume()
{
    if (sessionState != SyncWait)
        return;
    // SyncResume lasts only for the log line and the report; the state is DisconnectedState by the
    // time the timer starts slotLoginRecover. A second call before then no longer finds SyncWait
    // and returns, so one pause starts one reconnection.
    sessionState = SyncResume;
    qCInfo(lcServices).noquote() << kPrefix + stateName(SyncResume)
                                        + QStringLiteral(". Re-connecting to switchboard for sync and download.");
    reportState(StatusSyncResume, QString(), 0);
    sessionState = DisconnectedState;
    QTimer::singleShot(links.resumeDelayMs, Qt::PreciseTimer, this, &ZemvoSwitchboardThread::slotLoginRecover);
}

void ZemvoSwitchboardThread::slotMessageSendSwitchboard(ZemvoChannelSend *context)
{
    if (!context)
        return;
    ZemvoCore::ZemvoAccount *row = account();
    // The number is only read here and raised at the end. If 41 is next, the frame carries 41, and
    // after a successful send the context is given 41 and the account 42. A failed send returns
    // earlier, so the next message uses 41 again. Zero stands for a missing account row and is
    // refused below.
    const quint64 msn = quint64(row ? row->nextClientMsn() : 0);
    QWriteLocker locker(&lock);
    // Without an account row no number could be kept: nothing is uploaded.
    if (sessionState != LoggedIn || !row || msn == 0) {
        ZemvoSwitchboardUploads::failSend(context);
        return;
    }
    SwitchboardMessage frame;
    // Empty bytes stand for a frame that could not be filled as well as for one that could not be
    // serialized.
    const QByteArray bytes =
        ZemvoSwitchboardUploads::fillSendFrame(context, msn, &frame)
            ? ZemvoSwitchboardCodec::serialize(frame, "SWITCHBOARD THREAD: Error - Failed to retrieve send message info from protobuf:")
            : QByteArray();
    if (!sendFrame(bytes, frame, QStringLiteral("Zemvo Message"))) {
        ZemvoSwitchboardUploads::failSend(context);
        return;
    }
    context->setClientMsn(msn);
    // Only a frame that was sent is registered, under the number it carried; contexts that failed
    // have already gone to failSend.
    uploads.addPending(msn, context);
    // The sends handed over together keep their number in one write.
    ZemvoStoreTurn::open();
    row->setNextClientMsn(qint64(msn) + 1);
}

void ZemvoSwitchboardThread::handleSendConfirmation(const SwitchboardMessage_SendMessageConfirmation &confirmation)
{
    // Confirmations share the server's numbering with the downloads, so a repeated one is
    // recognised by its number and its send is not confirmed twice.
    if (!downloads.checkServerMsn(qint64(confirmation.server_msn())))
        return;
    // The confirmations read in one go are stored in one transaction, and
    // each send is completed once its row is stored.
    ZemvoStoreTurn::open();
    // A confirmation is handled once read; the account's number still stays
    // below any download with a lower number that is not stored yet.
    ZemvoCore::ZemvoAccount *row = account();
    if (row)
        row->serverMsnPosition().settle(downloads.lastServerMsn());
    // confirm is called even without an account row. The signal is emitted only when it returns an
    // outbox row; a null result ends the handling here.
    if (ZemvoCore::ZemvoOutbox *control = uploads.confirm(confirmation, row))
        emit signalControlMessageConfirmed(control);
}

void ZemvoSwitchboardThread::slotClearUploadRequests()
{
    uploads.clearPending();
}

// Without a task service the result is false and the context has been handed to nobody, so the
// caller still has to deal with it.
bool ZemvoSwitchboardThread::makeRequest(ZemvoRequestContext *context, int delayMs)
{
    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    return tasks && tasks->makeRequest(context, false, delayMs);
}
