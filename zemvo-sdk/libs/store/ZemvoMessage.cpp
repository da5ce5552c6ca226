// The message row: construction, the sender, the conversation and its
// notices, the setters and the expiry; the forwards to the other concerns.
#include "ZemvoMessage.h"

#include "EnvironmentMgr.h"

#include "ZemvoApp.h"
#include "ZemvoAppContext.h"
#include "ZemvoBodyContent.h"
#include "ZemvoConvoLink.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoMessageBody.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoMessageErrors.h"
#include "ZemvoMessageList.h"
#include "ZemvoMessageOutgoing.h"
#include "ZemvoMessagePersistence.h"
#include "ZemvoReactionList.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUtil.h"
#include "ZemvoValueBridge.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>

namespace ZemvoCore {

namespace {

// The types for which markRead turns bor into an expiry. For any other type markRead leaves bor,
// ttl and destructTime alone.
bool burnsOnRead(int type)
{
    return type == ZemvoBodyContent::MsgType_Text || type == ZemvoBodyContent::MsgType_FileShare || type == ZemvoBodyContent::MsgType_Location;
}

} // namespace

// Sets neither a conversation nor a sender object: convo and vGroupID stay empty until setConvo,
// and senderUser is looked up from senderUserID on the first getSenderUser call. With timestamp
// 1000 and ttl 60 the message expires at 1060.
ZemvoMessage::ZemvoMessage(int state_, qint64 timestamp_, int usec_, int type_, const QByteArray &bodyKey_,
                           const QString &tMsgID_, int ttl_, int bor_, const QString &senderUserID_,
                           const QString &senderAppID_, qint64 serverMSN_)
    : state(state_)
    , ttl(ttl_)
    , bor(bor_)
    , destructTime(ttl_ != 0 ? timestamp_ + ttl_ : 0)
    , timestamp(timestamp_)
    , usec(usec_)
    , serverMSN(serverMSN_)
    , type(type_)
    , msgClass(getMsgClass(type_))
    , bodyKey(bodyKey_)
    , senderAppID(senderAppID_)
    , senderUserID(senderUserID_)
    , tMsgID(tMsgID_)
{
}

ZemvoMessage::ZemvoMessage(int state_, bool resolveSender, const QString &msgID_, const QString &vGroupID_,
                           int type_, qint64 readTimestamp_, qint64 timestamp_, int usec_, const QString &senderAppID_,
                           const QString &senderUserID_, qint64 serverMSN_, ZemvoUser *senderUser_)
    : state(state_)
    , msgID(msgID_)
    , vGroupID(vGroupID_)
    , destructTime(-1)
    , readTimestamp(readTimestamp_)
    , timestamp(timestamp_)
    , usec(usec_)
    , serverMSN(serverMSN_)
    , type(type_)
    , msgClass(getMsgClass(type_))
    , senderAppID(senderAppID_)
    , senderUserID(senderUserID_)
{
    // The given user goes in first so that setSender can keep it without a lookup when its hash
    // matches senderUserID_; a user with another hash is replaced by the one found.
    if (resolveSender) {
        senderUser = senderUser_;
        setSender(senderUserID_, senderAppID_);
    }
}

ZemvoMessage::ZemvoMessage(int initialState, bool isInboxRow, const QSqlQuery &query,
                           const MessageColumnIndexes &columns, ZemvoConvoLink *convo_)
    : state(initialState)
    , destructTime(-1)
{
    // A column the query does not carry has a negative index and reads as a null QVariant, which
    // converts to 0, false or an empty value. Queries with fewer columns can thus load rows here
    // too.
    auto value = [&query](int index) { return index >= 0 ? query.value(index) : QVariant(); };
    // A null id must become -1 explicitly, since toInt alone would turn it into 0.
    setId(value(columns._id).isNull() ? -1 : value(columns._id).toInt());
    state = value(columns.state).toInt();
    if (state == MsgState_Sending)
        state = MsgState_Failed; // the send did not survive the restart
    msgID = value(columns.msgID).toString();
    tMsgID = value(columns.tMsgID).toString();
    vGroupID = value(columns.vGroupID).toString();
    timestamp = value(columns.timestamp).toLongLong();
    usec = value(columns.usec).toInt();
    setType(msgTypeFromString(value(columns.type).toString()));

    // The lookup needs vGroupID, so that column has to be read before this line.
    convo = convo_ ? convo_ : ZemvoConvoLink::find(vGroupID);
    if (!convo) {
        qCWarning(lcStore) << "ORPHAN MESSAGE: Has no convo.";
        // An orphan keeps just the fields read so far: ids, state, times and type. Its body,
        // sender and ttl stay empty and destructTime stays -1.
        return;
    }
    if (isInboxRow && convo->convoRowId() == -1) {
        qCWarning(lcStore) << "ORPHAN MESSAGE: Convo was deleted apparently.";
        convo = nullptr;
        return;
    }
    // The conversation's own id replaces the one read from the row, which matters when the caller
    // passed a conversation.
    vGroupID = convo->convoVGroupID();
    bodyKey = value(columns.bodyKey).toByteArray();
    bodyText = value(columns.bodyText).toString();
    bodyData = value(columns.bodyData).toByteArray();
    destructTime = value(columns.destructTime).toLongLong();
    senderAppID = value(columns.senderAppID).toString();
    senderUserID = value(columns.senderUserID).toString();
    ttl = value(columns.ttl).toInt();
    needsSync = value(columns.needsSync).toInt() != 0;
    bor = value(columns.bor).toInt();
    readTimestamp = value(columns.readTimestamp).toLongLong();
    isRead = value(columns.isRead).toInt() != 0;
    isMsgStarred = value(columns.isMsgStarred).toInt() != 0;
    skipCleanup = value(columns.skipCleanup).toInt() != 0;
    clientMSN = value(columns.clientMSN).toLongLong();
    isHidden = value(columns.isHidden).toInt() != 0;
    retryCount = value(columns.retryCount).toInt();
    // Other rows keep just the two sender ids here; getSenderUser and getSenderApp resolve them on
    // demand.
    if (isInboxRow)
        setSender(senderUserID, senderAppID);
    // The class does not answer isInbox while it is being built.
    ZemvoMessageBody::parse(*this, false, false, isInboxRow);
    unlockStatus = 1;
}

// Frees what the row owns, the error records and the reaction model. The conversation, the sender
// and the sender's app belong to others and are left alone.
ZemvoMessage::~ZemvoMessage()
{
    ZemvoMessageErrors::release(*this);
    releaseReactionList();
}

void ZemvoMessage::createReactionList()
{
    releaseReactionList();
    reactions = buildReactionList();
}

void ZemvoMessage::releaseReactionList()
{
    // deleteLater puts the deletion off to the event loop, so a call still running on the model
    // can finish.
    if (reactions)
        reactions->deleteLater();
    reactions = nullptr;
}

// ---- virtual operations ----

void ZemvoMessage::setCleanupTime(qint64 t)
{
    // This base version changes no field of the message and saves nothing; it just passes the time
    // to the conversation. Subclasses that keep the time call storeCleanupTime instead.
    if (!convo)
        return;
    convo->lowerEarliestCleanupTime(t);
    changedOnList();
}

void ZemvoMessage::storeCleanupTime(qint64 t)
{
    destructTime = t;
    setModified(true);
    Save();
    // The qualified call is needed: a plain setCleanupTime(t) would reach the override, and
    // ZemvoInbox's override calls this method again, without end.
    ZemvoMessage::setCleanupTime(t);
}

void ZemvoMessage::setMsgID(const QString &id)
{
    msgID = id;
    setModified(true);
    Save();
    notifyChanged();
}

QString ZemvoMessage::getRelativeTimeText()
{
    return ZemvoUtil::dateTimeDisplayString(timestamp);
}

QString ZemvoMessage::getDateTimeText()
{
    return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(timestamp), QLocale::ShortFormat);
}

// ---- sender ----

ZemvoUser *ZemvoMessage::getSenderUser()
{
    // A found user is kept for later calls. A failed lookup leaves senderUser null, so the next
    // call tries again.
    if (!senderUser && !senderUserID.isEmpty())
        senderUser = findUser(senderUserID);
    return senderUser;
}

ZemvoApp *ZemvoMessage::getSenderApp()
{
    ZemvoUser *user = getSenderUser();
    if (!user) {
        qCWarning(lcStore) << "getSenderApp, sender is null and sender app, being returned, is"
                           << static_cast<const void *>(senderApp);
        // One more lookup before giving up; without a user the caller gets the current senderApp,
        // which may be null.
        user = getSenderUser();
        if (!user)
            return senderApp;
    }
    if (!senderApp) {
        senderApp = user->getApp(senderAppID);
        // This getter can therefore write to the database, on the call that first looks up the
        // app.
        Save(); // stores appSender
    }
    return senderApp;
}

// Despite its name it fetches nothing when an app is already set. Unlike getSenderApp it does not
// save, and it returns false when the app id, the user or the app is missing.
bool ZemvoMessage::refreshSenderApp()
{
    if (senderApp)
        return true;
    if (senderAppID.isEmpty()) {
        qCCritical(lcStore) << "ZemvoMessage::refreshSenderApp - NO SENDER APPID. Very Bad!!";
        return false;
    }
    ZemvoUser *user = getSenderUser();
    if (!user) {
        qCCritical(lcStore) << "ZemvoMessage::refreshSenderApp - NO SENDER USER. cannot retrieve sender appId.";
        return false;
    }
    senderApp = user->getApp(senderAppID);
    return senderApp != nullptr;
}

void ZemvoMessage::setSender(const QString &userID, const QString &appID)
{
    // An empty id keeps the sender the message already has, so this method cannot be used to clear
    // it.
    if (userID.isEmpty())
        return;
    // The comparison is with userIDHash, so userID has to be the hash, not the plain user ID that
    // isFromUserID takes.
    if (!senderUser || senderUser->userIDHash != userID)
        senderUser = findUser(userID);
    senderUserID = userID;
    senderAppID = appID;
    if (senderUser && !appID.isEmpty())
        senderApp = senderUser->getApp(appID);
    setModified(true);
}

QString ZemvoMessage::getSenderServerIDHash() const
{
    // Being const, this does no lookup: it gives "0" until setSender or getSenderUser has found
    // the user.
    return senderUser ? senderUser->getServerIDHash() : QStringLiteral("0");
}

QString ZemvoMessage::getSenderAppID() const
{
    return senderApp ? senderApp->appID : QStringLiteral("0");
}

// The sender id of a message is the user's ID hash as the user list keys
// it. A user ID is resolved to it through its secure alias (the stored
// user's alias hash); a user not stored yet gets it from the core library's
// record for that user ID.
bool ZemvoMessage::isFromUserID(const QString &userID) const
{
    if (userID.isEmpty() || senderUserID.isEmpty())
        return false;
    int status = 0;
    const QString alias = getSecureAlias(userID, status);
    if (status != 1 || alias.isEmpty())
        return false;
    QString hash = userIDHashForAlias(alias);
    if (hash.isEmpty()) {
        CFStringRef id = cfStringFromQString(userID);
        int32_t s = 0;
        ZemvoUserStorage *record = activeSessionCreateUserWithUsername(getActiveSession(), id, &s);
        // CFRelease must not be called with null, hence the check.
        if (id)
            CFRelease(id);
        if (record && record->userIDHash)
            hash = qStringFromCFString(record->userIDHash, false);
        // The hash has to be read before this line, as it belongs to the record being freed.
        ZemvoUserStorageFree(&record);
    }
    return !hash.isEmpty() && hash == senderUserID;
}

// ---- conversation and notifications ----

ZemvoConvo *ZemvoMessage::getConvo() const
{
    return convo ? convo->linkedConvo() : nullptr;
}

// A null link just detaches the message: vGroupID keeps its old value, and nothing is saved or
// notified. A real link overwrites vGroupID with the conversation's id, then notifies the list and
// saves.
void ZemvoMessage::setConvo(ZemvoConvoLink *newConvo)
{
    convo = newConvo;
    if (!convo)
        return;
    vGroupID = convo->convoVGroupID();
    setModified(true);
    changedOnList();
    Save();
}

void ZemvoMessage::changedOnList()
{
    if (convo && convo->convoMessageList())
        convo->convoMessageList()->notifyChangedItem(this);
}

void ZemvoMessage::notifyAdded()
{
    if (convo && convo->convoMessageList())
        convo->convoMessageList()->notifyAddedItem(this);
}

void ZemvoMessage::notifyChanged()
{
    changedOnList();
}

// ---- setters ----

void ZemvoMessage::setType(int newType)
{
    // The type and its class have to change together; assigning the type field directly would
    // leave msgClass at the old class.
    type = newType;
    msgClass = getMsgClass(newType);
}

// The two flags are independent. With save false the text changes in memory and the row is not
// even marked as modified, so a later write has to be arranged by the caller.
void ZemvoMessage::setBodyText(const QString &text, bool notify, bool save)
{
    bodyText = text;
    if (save) {
        setModified(true);
        Save();
    }
    if (notify)
        changedOnList();
}

void ZemvoMessage::setBodyData(const QByteArray &data, bool notify, bool save)
{
    bodyData = data;
    // Parsed before the save and the notice, so that both see fields that match the new data. Its
    // own save flag is false because saving is decided below.
    parseBody(false, false);
    if (save) {
        setModified(true);
        Save();
    }
    if (notify)
        changedOnList();
}

void ZemvoMessage::setFileName(const QString &name, bool notify, bool save)
{
    // The stored name can differ from the given one, so callers that need it should read
    // msgFileName back.
    msgFileName = ZemvoAppContext::filterIllegalCharacters(name);
    if (save) {
        setModified(true);
        Save();
    }
    if (notify)
        changedOnList();
}

void ZemvoMessage::setDestructTime(qint64 t)
{
    // Needs a ttl and a real expiry: with ttl 60 and destructTime 1060, a t of 1100 is ignored and
    // 1030 is stored. The special values 0, -1 and -3 do not hold back a new time.
    if (ttl > 0 && destructTime > 0 && destructTime < t)
        return; // an earlier expiry stays
    destructTime = t;
    setModified(true);
    Save();
}

// Marks the row as modified but does not save it; the caller has to call Save.
void ZemvoMessage::setMetadata(const ZemvoMessageMetadata &value)
{
    metadata = value;
    setModified(true);
}

// Starts the countdown of a message with a bor. With readTime 1000, bor 60 and no ttl,
// destructTime becomes 1060 and ttl 60. A second call at 1100 would give 1160, but the earlier
// 1060 stays, so reading again does not prolong the message. readTime has to be in seconds, as bor
// is added to it.
void ZemvoMessage::markRead(qint64 readTime)
{
    isRead = true;
    // The first read time is kept when the message is marked again.
    if (readTimestamp == 0)
        readTimestamp = readTime;
    if (burnsOnRead(type)) {
        EnvironmentMgr *environment = EnvironmentMgr::instance();
        const int maxBor = environment ? environment->maxMessageBOR().toInt() : 0;
        // A limit under 1, or no environment, means no limit. With a limit of 300, a bor of 0 or
        // 600 becomes 300 and a bor of 60 stays.
        if (maxBor >= 1 && (bor < 1 || bor > maxBor))
            bor = maxBor;
    }
    if (bor > 0 && burnsOnRead(type)) {
        const int t = readTime + bor;
        if (!(ttl > 0 && destructTime > 0 && destructTime < t)) {
            destructTime = t;
            Save();
        }
        // Must follow the check above, which needs the old ttl to tell whether an expiry was
        // already running.
        ttl = bor;
        Save();
        // Passes destructTime rather than t, because an earlier expiry may have been kept.
        if (convo)
            convo->lowerEarliestCleanupTime(destructTime);
    }
    // A message without a countdown has not been saved by this method, so its read mark reaches
    // the database with the caller's next Save.
    setModified(true);
}

bool ZemvoMessage::isExpired() const
{
    if (isDeleted())
        return true;
    if (msgID.isEmpty() && !tMsgID.isEmpty())
        return false; // still waiting for its server id
    if (state == MsgState_Waiting || destructTime == 0)
        return false;
    const qint64 now = ZemvoMessageEnvironment::currentClockTime();
    // With a known clock, a destructTime of 1060 is expired from 1061 on, and the negative special
    // values lie in the past as well. Without a clock (negative now) just values below -1, such as
    // -3, count as expired.
    return now >= 0 ? destructTime < now : destructTime < -1;
}

// Gives 3 for deleted, 2 for a closed decode context, 0 for an unknown expiry and 1 for everything
// else, including a destructTime of 0. Deletion is tested first and so wins over the special
// values. The clock is not consulted, so 1 does not mean that time is left.
int ZemvoMessage::expiryState() const
{
    if (isDeleted())
        return 3;
    if (destructTime == -3)
        return 2;
    if (destructTime == -1)
        return 0;
    return 1;
}

int ZemvoMessage::secondsToExpiry() const
{
    const qint64 now = ZemvoMessageEnvironment::currentClockTime();
    const qint64 left = now >= 0 ? qint64(destructTime) - now : qint64(destructTime) + 1;
    // Never negative: 1060 at clock 1000 gives 60, at 1100 it gives 0. A destructTime of 0 also
    // gives 0 with a positive clock, although isExpired treats it as never expiring, so ask
    // isExpired whether a message is due.
    return left < 0 ? 0 : int(left);
}

// Works in memory: it calls neither Save nor a list notice, so the stored row and the views are
// not updated from here.
void ZemvoMessage::reset()
{
    state = MsgState_NotSet;
    msgID.clear();
    vGroupID.clear();
    tMsgID.clear();
    bodyKey.clear();
    bodyText.clear();
    bodyData.clear();
    senderAppID.clear();
    senderUserID.clear();
    msgFileName.clear();
    inReplyTo.clear();
    ttl = bor = 0;
    // Unknown, not 0, which would mark the message as never expiring.
    destructTime = -1;
    savedDestructTime = readTimestamp = timestamp = usec = 0;
    isContentEdited = false;
    editTimestamp = 0;
    serverMSN = clientMSN = 0;
    type = 0;
    msgClass = MsgClass_Unsupported;
    convo = nullptr;
    // Owned objects go through their release functions, here and for the reactions at the end; the
    // pointers to the conversation, sender and app are just dropped.
    ZemvoMessageErrors::release(*this);
    unlockStatus = 1;
    decodeContextOpen = needsSync = sentBySelf = skipCleanup = isRead = false;
    metadata = ZemvoMessageMetadata();
    body.Clear();
    files.clear();
    shareExpiration = 0;
    latitude = longitude = 0;
    senderApp = nullptr;
    senderUser = nullptr;
    senderValidationRequested = senderValidationPending = false;
    isMsgStarred = isHidden = attributeSyncPending = committed = false;
    retryCount = 0;
    commitStatus = 0;
    downloadCount = 0;
    uploadErrorUsers.clear();
    releaseReactionList();
}


// ---- the named operations of the other concerns ----

bool ZemvoMessage::Save() { return ZemvoMessagePersistence::save(*this); }
void ZemvoMessage::deleteMessage(bool now) { ZemvoMessagePersistence::deleteMessage(*this, now); }
void ZemvoMessage::deleteSafe() { ZemvoMessagePersistence::deleteSafe(*this); }
bool ZemvoMessage::closeMessageDecodeContext() { return ZemvoMessagePersistence::closeDecodeContext(*this); }

// Passes no inbox flag; the stored-row constructor has to hand its own to parse, because isInbox
// does not answer there yet.
void ZemvoMessage::parseBody(bool save, bool deriveTexts) { ZemvoMessageBody::parse(*this, save, deriveTexts); }
QString ZemvoMessage::controlMessageText(const QString &senderName) const
{
    return ZemvoMessageBody::controlText(*this, senderName);
}
QString ZemvoMessage::controlMessageDetailText() const { return ZemvoMessageBody::controlDetailText(*this); }
int ZemvoMessage::settingsChangeMask() const { return ZemvoMessageBody::settingsChangeMask(*this); }
void ZemvoMessage::getRoomStateIds(QByteArray &parent, QByteArray &identifier)
{
    ZemvoMessageBody::roomStateIds(*this, parent, identifier);
}
bool ZemvoMessage::applyDecodedPayload(const ZemvoPlainPayload *payload)
{
    return ZemvoMessageBody::applyDecodedPayload(*this, payload);
}
bool ZemvoMessage::makeDecryptionErrorPlaceholder(bool hasKey, quint64 keyEccid, bool keyIsFallback,
                                                  const QString &debugMessage)
{
    return ZemvoMessageBody::makeDecryptionErrorPlaceholder(*this, hasKey, keyEccid, keyIsFallback, debugMessage);
}
void ZemvoMessage::setBody(const MessageBody &newBody, bool serialize, bool save)
{
    ZemvoMessageBody::set(*this, newBody, serialize, save);
}
// The first flag is notify, while setBody's first flag is serialize. Both methods take two bools,
// so the compiler does not catch a mix-up.
void ZemvoMessage::serializeBody(bool notify, bool save) { ZemvoMessageBody::serialize(*this, notify, save); }
void ZemvoMessage::wipeBody() { ZemvoMessageBody::wipe(*this); }

bool ZemvoMessage::addGeneralUploadError(const QString &errorDetail, const QString &debugMessage)
{
    return ZemvoMessageOutgoing::addGeneralUploadError(*this, errorDetail, debugMessage);
}
bool ZemvoMessage::removeUploadErrors(bool all) { return ZemvoMessageOutgoing::removeUploadErrors(*this, all); }
bool ZemvoMessage::syncUploadErrors() { return ZemvoMessageOutgoing::syncUploadErrors(*this); }
void ZemvoMessage::applyServerId(const QString &id, qint64 seconds, int usecValue)
{
    ZemvoMessageOutgoing::applyServerId(*this, id, seconds, usecValue);
}
// Takes the time as one count of microseconds, where applyServerId wants the seconds and the
// microseconds as separate values.
void ZemvoMessage::applyServerIdAndTime(const QString &id, qint64 microseconds)
{
    ZemvoMessageOutgoing::applyServerIdAndTime(*this, id, microseconds);
}

// The empty last argument is the place where addRecipientError passes the recipient's hash, so an
// error added here names no recipient.
void ZemvoMessage::addError(int code, const QString &text) { ZemvoMessageErrors::add(*this, code, text, QString()); }
void ZemvoMessage::addRecipientError(int code, const QString &text, const QString &userIDHash)
{
    ZemvoMessageErrors::add(*this, code, text, userIDHash);
}
// Being const, it hands over a const row and cannot refill the errors field through it; getErrors
// and reloadErrors pass a row that may be changed.
QList<ZemvoError *> ZemvoMessage::fetchErrors() const { return ZemvoMessageErrors::fetch(*this); }
QList<ZemvoError *> ZemvoMessage::getErrors() { return ZemvoMessageErrors::get(*this); }
void ZemvoMessage::reloadErrors() { ZemvoMessageErrors::reload(*this); }
void ZemvoMessage::removeErrorsForUser(const QString &userRef) { ZemvoMessageErrors::removeForUser(*this, userRef); }

} // namespace ZemvoCore
