/*
 * Carries one outgoing message from its body and recipient choice to a stored sent or failed
 * state. The constructors set up the compose context, set the body and filter the recipients; the
 * base class then validates those recipients as a first request. After that the message is either
 * posted by makeRequest or encoded by prepareSwitchboardSend, and sendPath remembers which, so
 * that processResponse reads the matching answer. Both answers end in setSendState, which updates
 * the outbox row and the pending list, and in reportCompleted, which tells the creator. In result,
 * 1 stands for success; sendState is 4 for sent and 5 for failed.
 */
#include "ZemvoSendContext.h"

#include "EnvironmentMgr.h"
#include "ZemvoAPICodeStrings.h"
#include "ZemvoApp.h"
#include "ZemvoAppContext.h"
#include "ZemvoBodyContent.h"
#include "ZemvoComposeCtx.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoRecords.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoOutbox.h"
#include "ZemvoRecipientNodes.h"
#include "ZemvoDBNames.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreTurn.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

using namespace ZemvoCore;

namespace {

// The contexts the send worker accepted and that have not finished yet.
// The send worker and the push channel both touch it.
QMutex g_pendingLock;
// Plain pointers that keep no context alive, which is why the destructor takes its own entry out.
QList<ZemvoSendContext *> g_pending;

bool isRoomRecovery(int type)
{
    return type == ZemvoBodyContent::MsgType_Ctrl_RecoveryRequest || type == ZemvoBodyContent::MsgType_Ctrl_RecoveryResponse;
}

// Only these types are held to the network's maximum values in startCompose; others, such as
// control messages, keep the values they were given.
bool takesNetworkLimits(int type)
{
    return type == ZemvoBodyContent::MsgType_Text || type == ZemvoBodyContent::MsgType_FileShare || type == ZemvoBodyContent::MsgType_Location;
}

// A value that is no number reads as 0, which startCompose takes as "no limit set".
int intValue(const QVariant &value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? n : 0;
}

QString apiText(int code, const QString &argument)
{
    return ZemvoAPICodeStrings::stringForCode(code, argument);
}

} // namespace

ZemvoSendContext::ZemvoSendContext(int type, ZemvoConvo *conversation, const QByteArray &body, const QString &command,
                                   ZemvoUser *bot, const QList<ZemvoUser *> &recipients, bool quiet)
    : ZemvoUserValidateUpdate({}, false, false, 0)
    , msgType(type)
    , convo(conversation)
    , explicitRecipients(recipients)
    , botCommand(command)
    , botUser(bot)
{
    qRegisterMetaType<ZemvoSendContext *>("ZemvoSendContext*");
    followUpTypes = {ZemvoRequestType::MessageSend};
    timeoutMs = 25000;
    // Without a conversation both values are -1, and startCompose leaves a negative value unset.
    startCompose(convo ? int(convo->destructTime) : -1, convo ? convo->bor : -1, body, quiet, true);
}

ZemvoSendContext::ZemvoSendContext(int type, ZemvoConvo *conversation, const QByteArray &body, const QString &command,
                                   ZemvoUser *bot, const SendToApps &apps)
    : ZemvoUserValidateUpdate({}, false, false, 0)
    , msgType(type)
    , convo(conversation)
    , sendToApps(apps)
    , botCommand(command)
    , botUser(bot)
{
    qRegisterMetaType<ZemvoSendContext *>("ZemvoSendContext*");
    followUpTypes = {ZemvoRequestType::MessageSend};
    timeoutMs = 25000;
    // The users are copied out so that collectRecipients treats them as an explicit choice. An
    // empty list leaves explicitRecipients empty, which means the whole conversation.
    for (const auto &entry : apps)
        explicitRecipients.append(entry.first);
    startCompose(convo ? int(convo->destructTime) : -1, convo ? convo->bor : -1, body, false, true);
}

ZemvoSendContext::ZemvoSendContext(ZemvoOutbox *row, const QString &command, ZemvoUser *bot,
                                   const QList<ZemvoUser *> &recipients)
    : ZemvoUserValidateUpdate({}, false, false, 0)
    , msgType(row ? row->type : 0)
    , convo(row ? row->getConvo() : nullptr)
    , explicitRecipients(recipients)
    , botCommand(command)
    , botUser(bot)
{
    qRegisterMetaType<ZemvoSendContext *>("ZemvoSendContext*");
    followUpTypes = {ZemvoRequestType::MessageSend};
    timeoutMs = 25000;
    // Without a row compose stays null, and checkPreconditions then refuses to run the request.
    if (!row)
        return;
    // A failed row goes back to sending before any work starts; a row already in that state is not
    // announced again.
    if (row->state != MsgState_Sending) {
        row->state = MsgState_Sending;
        row->setModified(true);
        row->notifyChanged();
    }
    compose = std::make_unique<ZemvoComposeCtx>(msgType, convo, convo ? int(convo->destructTime) : -1, -1);
    // The body is rebuilt from the row for text and file messages only. For other classes it stays
    // empty, so updateData is skipped below and the body does not count as failed.
    QByteArray body;
    const int cls = getMsgClass(msgType);
    if (cls == MsgClass_Text)
        body = buildTextMessageBody(row->bodyText, convo, row->metadata);
    else if (cls == MsgClass_File)
        body = row->bodyData;
    // The row's own values replace the conversation's present ones, so a resend keeps the settings
    // the message was stored with.
    compose->updateTTL(row->ttl);
    compose->updateBurnOnRead(row->bor);
    if (!body.isEmpty() && compose->updateData(body) != 1) {
        m_bodyFailed = true;
        resultText = kindName() + QStringLiteral(": Problem setting the body for the message");
        result = compose->status();
    }
    // Attached before the recipients are collected, because addExcludedRecipient writes to
    // outbox() and does nothing without a row. This also runs after a body failure, so that
    // setFailed can still put its error on the row.
    compose->attachOutbox(row);
    collectRecipients();
}

// The validation's nodes go with its base.
ZemvoSendContext::~ZemvoSendContext()
{
    removePendingSendRequest(this);
    compose.reset();
    knownKeyEntries.clear();
}

// Sets up the compose context for a new message. A negative ttl or bor means "not given". The
// given values go in first, then the network limits may replace them, and the body comes last.
void ZemvoSendContext::startCompose(int ttl, int bor, const QByteArray &body, bool quiet, bool applyLimits)
{
    compose = std::make_unique<ZemvoComposeCtx>(msgType, convo, ttl, -1);
    if (ttl >= 0)
        compose->updateTTL(ttl);
    if (bor >= 0)
        compose->updateBurnOnRead(bor);
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (applyLimits && environment && takesNetworkLimits(msgType)) {
        const int maxTTL = intValue(environment->maxMessageTTL());
        const int maxBOR = intValue(environment->maxMessageBOR());
        // A lifetime that is missing, zero or above the maximum becomes the maximum. With a
        // maximum of 3600, a ttl of -1, 0 or 7200 turns into 3600, while 600 stays.
        if (maxTTL > 0 && (ttl < 1 || ttl > maxTTL))
            compose->updateTTL(maxTTL);
        // The same rule for bor: with a maximum of 5, values of 0 and 9 become 5, and 3 stays.
        if (maxBOR >= 1 && (bor < 1 || bor > maxBOR))
            compose->updateBurnOnRead(maxBOR);
    }
    // updateData answers 1 on success. The outbox message is asked for before the recipients are
    // collected, as room members left out are noted on its row.
    if (compose->updateData(body) == 1) {
        compose->getOutboxMessage(body, quiet);
        collectRecipients();
        return;
    }
    // The send fails and stays failed: nothing later resets this status.
    m_bodyFailed = true;
    resultText = kindName() + QStringLiteral(": Problem setting the body for the message");
    result = compose->status();
}

int ZemvoSendContext::messageClass() const
{
    return getMsgClass(msgType);
}

// ---- recipients ----

void ZemvoSendContext::collectRecipients()
{
    // Reset first, because keepsMember adds key entries while the list is being filtered; a second
    // pass would otherwise keep those of the first.
    ownsKnownKeys = false;
    knownKeyEntries.clear();
    QList<ZemvoUser *> list;
    ZemvoUser *self = getSelfUser();
    // With no explicit choice the message goes to the conversation's members, and the own user is
    // added if missing. An explicit list is taken as given, without adding the own user.
    if (explicitRecipients.isEmpty()) {
        list = filterRecipients(convo ? convo->membership().memberSnapshot() : QList<ZemvoUser *>());
        if (self && !list.contains(self))
            list.append(self);
    } else {
        list = filterRecipients(explicitRecipients);
    }
    // Added after the filter, so keepsBot cannot drop it. Room recovery messages are the exception
    // and leave it out.
    if (complianceBotUser && !isRoomRecovery(msgType) && !list.contains(complianceBotUser))
        list.append(complianceBotUser);
    users = list;
    if (msgType == ZemvoBodyContent::MsgType_KeyVerification) {
        forceSigningKeys = true;
        return;
    }
    // In a room, keepsMember has already entered the members' keys, so there is nothing left to
    // add.
    if (msgType == ZemvoBodyContent::MsgType_Ctrl_RecoveryRequest || !convo || convo->convoType == ZemvoConvo::Room)
        return;
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    // The stored key is used only when the conversation has exactly one member, who must also be
    // non-null.
    if (members.size() != 1 || !members.first())
        return;
    // The user's key is stored sealed and has to be opened for its field. An empty result adds no
    // entry.
    const QByteArray key = ZemvoSessionSeal::openBytes(
        members.first()->sealSite(ZemvoDBNames::User::userSigningKey), members.first()->userSigningKey);
    if (!key.isEmpty()) {
        knownKeyEntries.append(ZemvoKnownKeyEntry{members.first()->getServerIDHash(), key, true});
        ownsKnownKeys = true;
    }
}

// Drops null entries and sends the others through the bot or the member rule. Order and duplicates
// of the input are kept. The moderators are read once, so the whole pass judges bots by the same
// list.
QList<ZemvoUser *> ZemvoSendContext::filterRecipients(const QList<ZemvoUser *> &input)
{
    const QList<ZemvoUser *> moderators = convo ? convo->membership().moderatorSnapshot() : QList<ZemvoUser *>();
    QList<ZemvoUser *> kept;
    for (ZemvoUser *user : input) {
        if (!user)
            continue;
        if (user->isBot ? keepsBot(user, moderators) : keepsMember(user))
            kept.append(user);
    }
    return kept;
}

// A bot gets control messages and anything in a one-to-one conversation. Elsewhere it must be a
// moderator of the room or the bot named in the command: "/help@helper" reaches helper, while
// other bots that are not moderators are left out.
bool ZemvoSendContext::keepsBot(ZemvoUser *user, const QList<ZemvoUser *> &moderators)
{
    // A missing conversation counts as one-to-one, so every bot passes.
    const int kind = convo ? convo->convoType : ZemvoConvo::OneToOne;
    if ((kind == ZemvoConvo::Room && moderators.contains(user)) || messageClass() == MsgClass_Control
        || kind == ZemvoConvo::OneToOne)
        return true;
    if (!botCommand.isEmpty() && user == botUser) {
        qCDebug(lcNetwork).noquote() << kindName() + QStringLiteral(": Processing BOT Command - ") + botCommand
                                            + QStringLiteral(" to ") + user->getUserID();
        return true;
    }
    return false;
}

// Outside rooms every member is sent to. In a room a member needs a
// signing key on the room's list; one without is logged and recorded as
// excluded, so the sender sees who did not get the message.
bool ZemvoSendContext::keepsMember(ZemvoUser *user)
{
    // These cases pass without a look at the room's keys, so the own user is kept without a key
    // entry and a recovery request also reaches members who have no listed key.
    if (msgType == ZemvoBodyContent::MsgType_Ctrl_RecoveryRequest || !convo || convo->convoType != ZemvoConvo::Room || user->isSelf())
        return true;
    const auto entry = convo->getMemberSigningKeyEntry(user);
    if (!entry) {
        qCDebug(lcNetwork).noquote() << kindName() + QStringLiteral(": WARNING: user = ") + user->getUserID()
                                            + QStringLiteral(", has NO transitive trust signing key entry, will be "
                                                             "excluded from sent message.");
        addExcludedRecipient(user);
        return false;
    }
    if (entry->signingKey.isEmpty()) {
        qCDebug(lcNetwork).noquote() << kindName() + QStringLiteral(": WARNING: user = ") + user->getUserID()
                                            + QStringLiteral(", has EMPTY transitive trust signing key, will be "
                                                             "excluded from sent message.");
        addExcludedRecipient(user);
        return false;
    }
    // Not just a test: a kept member's room key is recorded here for the send, which is why
    // collectRecipients empties the list beforehand.
    knownKeyEntries.append(ZemvoKnownKeyEntry{user->getServerIDHash(), entry->signingKey, true});
    ownsKnownKeys = true;
    return true;
}

// The outputs are cleared first, so a false return leaves an empty command and a null bot. For
// "/help@weather_bot now" the command is "/help@weather_bot" and the name looked up is
// "weather_bot".
bool ZemvoSendContext::parseBotCommand(const QString &text, QString &command, ZemvoUser *&bot)
{
    command.clear();
    bot = nullptr;
    // Anchored at the start, so a leading space means no command. Several slashes are accepted,
    // and the name ends at the first other character: "/go@my-bot" names "my".
    static const QRegularExpression commandPattern(QStringLiteral("^\\/+[a-zA-Z0-9]+@[a-z_A-Z0-9]+"));
    static const QRegularExpression botPattern(QStringLiteral("@[a-z_A-Z0-9]+"));
    const QRegularExpressionMatch match = commandPattern.match(text);
    if (!match.hasMatch())
        return false;
    const QString whole = match.captured(0);
    const QRegularExpressionMatch at = botPattern.match(whole);
    if (!at.hasMatch())
        return false;
    const QString name = at.captured(0).mid(1);
    ZemvoUser *user = getUserWithUserIDOrName(name);
    if (!user) {
        qCDebug(lcNetwork).noquote() << QStringLiteral("BOT USER NOT FOUND FOR BOT MENTION ") + name;
        return false;
    }
    qCDebug(lcNetwork).noquote() << QStringLiteral("BOT INFO: (") + whole + QStringLiteral(", ") + at.captured(0)
                                        + QStringLiteral(")");
    command = whole;
    bot = user;
    return true;
}

// Gives the validated apps of a user, narrowed to the chosen ids if sendToApps lists that user.
// With A, B and C validated and C and X chosen, only C is returned; the result may be empty. A
// user who is not listed gets all validated apps, and only the first entry for a user counts.
QList<ZemvoApp *> ZemvoSendContext::appsForRecipient(ZemvoUser *user)
{
    if (!user)
        return {};
    const QList<ZemvoApp *> validated = resultsForUser(user->getServerIDHash());
    for (const auto &entry : sendToApps) {
        if (entry.first != user)
            continue;
        QList<ZemvoApp *> filtered;
        for (const QString &appId : entry.second) {
            for (ZemvoApp *app : validated) {
                if (app && app->appID == appId) {
                    qCDebug(lcNetwork).noquote() << QStringLiteral("SEND APPS FILTER: Send-To appID ") + appId;
                    filtered.append(app);
                }
            }
        }
        return filtered;
    }
    return validated;
}

// ---- the request ----

bool ZemvoSendContext::checkPreconditions()
{
    // A body that could not be set stops the context here, before any request goes out.
    if (m_bodyFailed || !compose)
        return false;
    return ZemvoUserValidateUpdate::checkPreconditions();
}

ZemvoHttpRequest *ZemvoSendContext::makeRequest()
{
    // One context makes two requests in turn; the kind tells which one is due.
    if (requestType == ZemvoRequestType::UserValidationUpdate)
        return ZemvoUserValidateUpdate::makeRequest();
    if (!compose)
        return nullptr;
    const ZemvoCore::ComposeReceipt *receipt = compose->receipt();
    // An existing receipt is posted again as it stands; only the first attempt builds one from the
    // validated nodes.
    if (!receipt) {
        sendPath = 0;
        receipt = compose->buildUploadReceipt(userNodes, notifyMessageType);
    }
    if (receipt && !compose->hasError()) {
        // The sealed JSON and the blob travel as separate parts of the same form.
        ZemvoHttpRequest *request =
            makeSealedFormRequest(ZemvoAppContext::postMessageURL(), receipt->jsonSecure, activeSessionAppId());
        request->addFormBinaryPart(QStringLiteral("blob"), receipt->blob);
        return request;
    }
    qCDebug(lcNetwork).noquote() << kindName() + QStringLiteral(": Can't generate send compose receipt.");
    return nullptr;
}

void ZemvoSendContext::processResponse()
{
    if (requestType == ZemvoRequestType::UserValidationUpdate) {
        ZemvoUserValidateUpdate::processResponse();
        return;
    }
    if (requestType == ZemvoRequestType::MessageSend) {
        if (sendPath == 0)
            handlePostResponse();
        else
            handleSwitchboardResponse();
        // The sent or failed state is stored before anyone hears of it.
        ZemvoStoreTurn::afterStored([this] { reportCompleted(); });
        return;
    }
    // A kind that is neither of the two still ends in a failure and a completion, so the creator
    // is not left waiting.
    setFailed(apiStatus, QStringLiteral("Unknown Request Type"), -1);
    reportCompleted();
}

void ZemvoSendContext::handlePostResponse()
{
    apiStatus = compose->processPostResponse(data);
    if (ZemvoOutbox *row = outbox()) {
        // The decode context is closed whether the post succeeded or not, and the outcome of
        // closing it does not affect the send.
        int status = 0;
        CFStringRef id = cfStringFromQString(row->getMsgID());
        status = activeSessionCloseDecodeCtx(getActiveSession(), id);
        CFRelease(id);
        Q_UNUSED(status)
        row->decodeContextOpen = false;
    }
    if (apiStatus == 0) {
        updateRecipients();
        result = 1;
        setSendState(4, true);
        return;
    }
    const QString text = apiText(apiStatus, tr("uploading your message"));
    qCInfo(lcNetwork).noquote() << kindName() + QStringLiteral(": ") + text;
    setFailed(apiStatus, text, -1);
}

// Relies on handleSwitchboardSendConfirmation having stored the id, time and error beforehand.
void ZemvoSendContext::handleSwitchboardResponse()
{
    if (ZemvoOutbox *row = outbox())
        row->decodeContextOpen = false;
    compose->setServerIdAndTime(serverMsgId, serverTime);
    // The empty text makes setFailed look up the wording for the code.
    if (confirmationError != 0) {
        apiStatus = confirmationError;
        setFailed(confirmationError, QString(), -1);
        return;
    }
    updateRecipients();
    result = 1;
    apiStatus = 0;
    setSendState(4, true);
}

// In a one-to-one conversation the peer was active just now.
void ZemvoSendContext::updateRecipients()
{
    if (!convo || convo->convoType != ZemvoConvo::OneToOne)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (ZemvoUser *user : compose->recipients()) {
        // Written when the second moves on, not again for every text of a
        // burst.
        if (user && !user->isSelf() && user->markActiveAt(now))
            ZemvoStoreTurn::save(user);
    }
}

// Only the validation runs on the task worker (which has already moved the
// context to its follow-up kind here). A network error is retried while the
// network is usable; a body that could not be set never is: its status and
// text survive, and the validation's signal reports the failure.
bool ZemvoSendContext::processError()
{
    if (m_validationDone) {
        emit signalRequestCompleted(this);
        return true;
    }
    // False means that a retry has been arranged and nothing is reported yet. The retry is asked
    // for last, only with a usable body and network.
    if (!m_bodyFailed && ZemvoTaskScheduling::isNetworkAvailable() && retryAfterError())
        return false;
    // The compose status copied into result may be 1, which would read as success for a send that
    // never had a body.
    if (m_bodyFailed && result == 1)
        result = -1;
    // Qualified because this class declares a signal of the same name, which hides the base's.
    // Listeners to the validation are connected to the base signal.
    emit ZemvoUserValidateUpdate::signalRequestCompleted(this);
    return true;
}

void ZemvoSendContext::postProcessResults()
{
    // Set before the base finishes the validation, so that any later error is reported through the
    // send's own signal.
    m_validationDone = true;
    ZemvoUserValidateUpdate::postProcessResults();
}

// ---- push channel ----

bool ZemvoSendContext::prepareSwitchboardSend()
{
    QString error;
    if (!compose) {
        error = QStringLiteral("Message context has not been allocated.");
    } else {
        // Set before encoding, so that processResponse takes the push-channel branch for this
        // send.
        sendPath = 1;
        if (compose->encodeForSwitchboard(userNodes))
            return true;
        error = compose->errorText();
    }
    const QString text = apiText(2000, QString()) + QStringLiteral(" ") + error;
    qCInfo(lcNetwork).noquote() << kindName() + QStringLiteral(": ") + text;
    // Stores the failure but does not report completion; that is left to the caller, who learns of
    // it from the false result.
    setFailed(2000, text, -1);
    return false;
}

void ZemvoSendContext::setClientMsn(quint64 msn)
{
    if (compose)
        compose->setClientMsn(msn);
}

quint64 ZemvoSendContext::clientMsn() const
{
    return compose ? compose->clientMsn() : 0;
}

// Keeps the confirmation for handleSwitchboardResponse and tidies the row's errors; it neither
// changes the send state nor completes the send.
void ZemvoSendContext::handleSwitchboardSendConfirmation(const QString &id, quint64 time, int error,
                                                         const QString &errorText, quint64 msn)
{
    serverMsgId = id;
    serverTime = time;
    confirmationError = error;
    confirmationErrorText = errorText;
    ZemvoOutbox *row = outbox();
    if (!row)
        return;
    // Errors of an earlier attempt go first, so a confirmed resend does not keep showing them. The
    // row is saved here only if something was removed; after an error, setSendState saves it.
    const bool removed = row->removeUploadErrors(false);
    if (error != 0) {
        const QString codeText = apiText(error, QString());
        qCCritical(lcNetwork).noquote()
            << QStringLiteral("SWITCHBOARD SEND CONFIRMATION (context lookup): Found cached request for clientMSN = ")
                   + QString::number(msn) + QStringLiteral(", confirmation error. Error = ") + codeText;
        row->addGeneralUploadError(errorText, codeText);
    } else if (removed) {
        row->setModified(true);
        ZemvoStoreTurn::save(row);
    }
}

// ---- state ----

ZemvoOutbox *ZemvoSendContext::outbox() const
{
    return compose ? compose->outbox() : nullptr;
}

bool ZemvoSendContext::hasOutbox() const
{
    return outbox() != nullptr;
}

// Puts the failure on the context and the row, without reporting it. The error is added before
// setSendState, which reloads the row's errors and saves it.
void ZemvoSendContext::setFailed(int code, const QString &text, int coreStatus)
{
    resultText = text.isEmpty() ? apiText(code, QString()) : text;
    apiStatus = code;
    result = coreStatus;
    if (ZemvoOutbox *row = outbox())
        row->addError(code, resultText);
    sendState = 5;
    setSendState(5, true);
}

void ZemvoSendContext::reportCompleted()
{
    // autoDelete is copied beforehand because the receiver may delete the context during the emit;
    // when the flag is false, nothing of the context is read afterwards.
    const auto report = [this, release = autoDelete] {
        emit signalRequestCompleted(this);
        if (release)
            deleteLater();
    };
    // On the context's own thread the signal goes out at once, so the context may be gone when
    // this returns. From another thread the call is queued to the context's thread.
    if (thread() == QThread::currentThread())
        report();
    else
        QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
}

void ZemvoSendContext::completeUnconfirmed()
{
    apiStatus = 2002;
    result = -1;
    resultText = apiText(2002, QString());
    // Assigned directly, since setSendState would mark the row failed, save it and raise its retry
    // count.
    sendState = 5;
    removePendingSendRequest(this);
    reportCompleted();
}

// Only 4 and 5 are final. Any other state is just noted, and the function returns without touching
// the row or the pending list, whatever removeFromPending says.
void ZemvoSendContext::setSendState(int state, bool removeFromPending)
{
    sendState = state;
    ZemvoOutbox *row = outbox();
    if (state != 4 && state != 5)
        return;
    if (row) {
        const int rowState = state == 4 ? MsgState_Sent : MsgState_Failed;
        const bool changed = row->state != rowState;
        if (changed) {
            row->state = rowState;
            row->setModified(true);
        }
        // Failures add up until a send succeeds: a count of 2 becomes 3 after another failure and
        // 0 once sent. As the count can change when the state does not, the row is saved each
        // time.
        row->retryCount = state == 4 ? 0 : row->retryCount + 1;
        if (state == 5)
            row->reloadErrors();
        row->setModified(true);
        ZemvoStoreTurn::save(row);
        // Listeners hear only of a real change, and after it is stored. The callback captures the
        // row and not the context, which may be deleted by then.
        if (changed)
            ZemvoStoreTurn::afterStored(row, [row] { row->notifyChanged(); });
    }
    if (removeFromPending)
        removePendingSendRequest(this);
}

void ZemvoSendContext::markSent()
{
    result = 1;
    apiStatus = 0;
    setSendState(4, true);
}

// Notes an error without finishing the send: the row's state, the retry count and the pending list
// stay as they are until setSendState runs.
void ZemvoSendContext::recordSendError(int code, const QString &text)
{
    if (ZemvoOutbox *row = outbox())
        row->addError(code, text);
    sendState = 5;
}

void ZemvoSendContext::recordRecipientError(int code, const QString &text, ZemvoUser *user)
{
    if (ZemvoOutbox *row = outbox())
        row->addRecipientError(code, text, user ? user->userIDHash : QString());
    sendState = 5;
}

// Each user is listed once, even if the recipients are collected again. Without a row the
// exclusion is not recorded.
void ZemvoSendContext::addExcludedRecipient(ZemvoUser *user)
{
    ZemvoOutbox *row = outbox();
    if (row && user && !row->uploadErrorUsers.contains(user))
        row->uploadErrorUsers.append(user);
}

void ZemvoSendContext::recordExcludedRecipients()
{
    if (ZemvoOutbox *row = outbox())
        row->syncUploadErrors();
}

// ---- the pending-send list ----

void ZemvoSendContext::addPendingSendRequest(ZemvoSendContext *context)
{
    // Entries are not checked for duplicates and removal takes out one at a time, so a context is
    // to be added once per send.
    QMutexLocker locker(&g_pendingLock);
    if (context)
        g_pending.append(context);
}

void ZemvoSendContext::removePendingSendRequest(ZemvoSendContext *context)
{
    QMutexLocker locker(&g_pendingLock);
    g_pending.removeOne(context);
}

bool ZemvoSendContext::isPendingSendRequest(ZemvoSendContext *context)
{
    QMutexLocker locker(&g_pendingLock);
    // Compares addresses without reading the context. The answer holds only while the lock is held
    // and may be outdated once the caller has it.
    return g_pending.contains(context);
}

void ZemvoSendContext::clearPendingSendRequests()
{
    QList<ZemvoSendContext *> pending;
    {
        QMutexLocker locker(&g_pendingLock);
        // The list is taken over in one step and the lock released before the contexts are worked
        // on. Their destructor and setSendState take the same lock, which is not recursive and
        // would block the thread on itself.
        pending.swap(g_pending);
    }
    qCDebug(lcNetwork).noquote() << QStringLiteral("PENDING SEND REQUESTS: clearing ") + QString::number(pending.size())
                                        + QStringLiteral(" requests.");
    const QString text = apiText(2002, QString());
    for (ZemvoSendContext *context : qAsConst(pending)) {
        // A context without a row is completed too; it never reads as sent.
        context->apiStatus = 2002;
        context->result = -1;
        context->resultText = text;
        if (context->hasOutbox()) {
            context->outbox()->addGeneralUploadError(QString(), text);
            // False, because the list has already been emptied.
            context->setSendState(5, false);
        }
    }
    // Reported in a second pass, after every context has its final state, since a receiver may
    // delete its context as soon as it hears.
    for (ZemvoSendContext *context : qAsConst(pending))
        context->reportCompleted();
}
