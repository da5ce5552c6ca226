// The conversation row: construction, loading, saving, validity, the sealed
// name, the small setters and the details derived from the row.
#include "ZemvoConvo.h"

#include "EnvironmentMgr.h"
#include "ZemvoControlContent.h"
#include "ZemvoConvoChangeHold.h"
#include "ZemvoConvoList.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoMessage.h"
#include "ZemvoRowWriter.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

#include <QCryptographicHash>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include <algorithm>

namespace ZemvoCore {

namespace Col = ZemvoDBNames::Convo;

// One flag for all conversations. saveAndNotify raises it after an added conversation or a
// backup-only change; an ordinary change leaves it as it is.
std::atomic<bool> ZemvoConvo::convoBackupNeeded{false};

namespace {

// Rows written before times were kept in microseconds hold milliseconds.
constexpr qint64 microsecondThreshold = 1000000000000000LL;

// Applies the same lower limit as setDestructTime, to the low 32 bits of the value taken as
// unsigned.
bool acceptedDestructTime(qint64 value)
{
    return quint32(value) >= ZemvoConvo::minimumDestructTime;
}

// A limit the environment does not set reads as 0, the same answer the two functions below give
// without an environment.
qint64 networkMaximum(const QVariant &value)
{
    return value.isValid() ? value.toLongLong() : 0;
}

qint64 maxMessageTTL()
{
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    return environment ? networkMaximum(environment->maxMessageTTL()) : 0;
}

qint64 maxMessageBOR()
{
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    return environment ? networkMaximum(environment->maxMessageBOR()) : 0;
}

ZemvoUser *listedUser(const QString &userIDHash)
{
    return findUser(userIDHash);
}

ZemvoUser *sessionUser()
{
    // The cached user wins; the lookup by the session's user name is needed only until that cache
    // is filled.
    if (selfUserCache)
        return selfUserCache;
    return getUserWithUserID(ZemvoSessionSeal::sessionUserName());
}

QString roomStateLabel(bool isLocal, int controlType)
{
    return (isLocal ? QStringLiteral("local ") : QStringLiteral("remote "))
           + ZemvoControlContent::kindText(ZemvoControlContent::kindForMessageType(controlType));
}

// Columns that every save writes. Each needs a bind in writeRow under the same name, and those
// that must survive a reload need a read in readRow. lastUser and createdBy are left out because
// writeRow adds them only when they are set.
const QStringList &writtenColumns()
{
    static const QStringList columns{
        Col::vGroupID, Col::unreadMessages, Col::lastTimestamp, Col::lastSortingTimestamp, Col::lastInboxTimestamp,
        Col::lastReadTimestamp, Col::lastViewTimestamp, Col::lastRecoverTimestamp, Col::account, Col::needsInfo,
        Col::vGroupTagSec, Col::isSticky, Col::isHidden, Col::isConvoStarred, Col::destructTime,
        Col::shouldDisplayInConvoList, Col::convoType, Col::masterOfRoom, Col::roomPurpose, Col::createdDate,
        Col::guiVerificationState, Col::keyVerLastMsgType, Col::bor, Col::convoFlags, Col::pendingRecovery};
    return columns;
}

} // namespace

// ---- construction ----

void ZemvoConvo::initDefaults()
{
    // Runs first in every constructor, so a lifetime taken from a caller, a row or the environment
    // replaces this default afterwards.
    destructTime = qint32(ZemvoMessageEnvironment::current().defaultTTL());
    selfUser = sessionUser();
}

// Loads one stored conversation by row id. With -1 it stays an unsaved object holding only the
// defaults, and key validation is not set up.
ZemvoConvo::ZemvoConvo(int rowId)
    : guard(this)
{
    initDefaults();
    fullyCached = false;
    if (rowId == -1)
        return;
    {
        // Held until the members and the file vault are loaded too, so the row and the data linked
        // to it are read under one lock.
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlQuery query(ZemvoDBAdapter::getDatabase());
        query.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(ZemvoDBNames::Zemvo_Convo, Col::_id));
        query.addBindValue(rowId);
        if (query.exec() && query.next()) {
            const QSqlRecord record = query.record();
            // The row was copied first because this second next() moves off it. The data is taken
            // only if the id matched exactly one row; otherwise the object keeps its defaults.
            if (!query.next()) {
                setId(rowId);
                readRow(record);
                m_membership.loadStored();
                // This test needs the type that readRow has just set. One-to-one conversations
                // skip the file vault and the repair of masterOfRoom.
                if (convoType != OneToOne) {
                    loadFileVaultDb();
                    m_membership.repairMasterOfRoom();
                }
            }
        } else if (query.lastError().isValid()) {
            // An id that matches no row is not an SQL error and ends here without a log entry.
            qCWarning(lcStore) << "ZemvoConvo::ZemvoConvo, Error=" << query.lastError().text();
        }
    }
    keyValidationInit();
}

// Builds a conversation from its parts and stores it. The lifetime and the name may each save on
// the way; storeOnce at the end gives it a row even when it does not persist or a batch is holding
// saves back.
ZemvoConvo::ZemvoConvo(const QString &groupID, const QString &name, const QList<ZemvoUser *> &users,
                       quint32 ttl, int type, bool persist, int burn, bool stampNow)
    : guard(this)
{
    initDefaults();
    // Set before anything is saved or named: the name is sealed under a site that includes this
    // id, and the conversation list files the object by it.
    vGroupID = groupID;
    members = users;
    convoType = type;
    bor = burn;
    if (stampNow && getActiveSession()) {
        const qint64 now = ZemvoMessageEnvironment::currentClockTime();
        // The clock gives seconds and lastTimestamp is kept in microseconds: 1700000000 becomes
        // 1700000000000000, which is above microsecondThreshold, so readRow will not scale it
        // again.
        lastTimestamp = now * 1000000;
    }
    setPersist(persist);
    if (!persist)
        setNotify(false);
    if (acceptedDestructTime(qint32(ttl))) {
        destructTime = qint32(ttl);
        saveAndNotifyChanged();
    } else {
        const qint64 maximum = maxMessageTTL();
        qCInfo(lcStore).noquote() << QStringLiteral("CONVO CREATE WARNING: Attempting to create convo with invalid "
                                                    "expiration %1secs , using environment default instead.\n")
                                         .arg(qint32(ttl))
                                  << "CONVO NAME = " + ZemvoLogger::redacted(name) + "\n"
                                  << "CONVO VGROUPID = " + groupID + "\n"
                                  << "CONVO EXPIRATION (default) = " + QString::number(maximum);
        // The environment's maximum has to pass the same test as the rejected value. If it fails
        // too, the default from initDefaults stays.
        if (acceptedDestructTime(maximum)) {
            destructTime = qint32(maximum);
            saveAndNotifyChanged();
        }
    }
    // A name of blanks counts as no name, so both the readable and the sealed form are emptied.
    if (name.trimmed().isEmpty()) {
        vGroupTag.clear();
        vGroupTagSec.clear();
        saveAndNotifyChanged();
    } else if (name != getVGroupTag()) {
        setVGroupTag(name);
    }
    storeOnce();
}

// Builds a conversation around a message, which may be null. Lifetime and burn time come from the
// environment rather than from the caller.
ZemvoConvo::ZemvoConvo(const QString &groupID, ZemvoMessage *message, const QList<ZemvoUser *> &users, int type,
                       bool persist)
    : guard(this)
{
    initDefaults();
    vGroupID = groupID;
    members = users;
    convoType = type;
    // Replaces the default from initDefaults; without an environment, or with the limit unset,
    // both values become 0.
    destructTime = qint32(maxMessageTTL());
    bor = qint32(maxMessageBOR());
    setPersist(persist);
    if (!persist)
        setNotify(false);
    // These checks only log. A one-to-one conversation with a wrong member count or an unexpected
    // id is still built and stored.
    if (convoType == OneToOne) {
        const QString stars(72, QLatin1Char('*'));
        if (users.isEmpty()) {
            qCDebug(lcStore).noquote() << stars << "\nZemvoConvo constructor for 1:1, users.count == 0!\n" << stars;
        } else if (users.size() > 1) {
            qCDebug(lcStore).noquote() << stars << "\nZemvoConvo constructor for 1:1, users.count ==" << users.size()
                                       << "\n" + stars;
        } else {
            // Mode 0 asks for an id that is not a room's, the kind a one-to-one conversation
            // should carry.
            const QString computed = generateVGroupID(users, 0);
            if (computed != groupID)
                qCDebug(lcStore).noquote()
                    << stars << "\nZemvoConvo constructor for 1:1, vGroupID is NOT equal to input vGroupID!"
                    << "\ninput     =" << groupID << "\ncalculated=" << computed << "\n" + stars;
        }
    }
    // Applied before storeOnce, so that what the message changes is already in the row written
    // there.
    if (message)
        updateFromMessage(message);
    storeOnce();
    // The message was written before the conversation had a row; written
    // again it points at it (a row without one is dropped as an orphan).
    if (message && id() != -1) {
        message->setModified(true);
        message->Save();
    }
}

// A conversation that does not persist still gets its row and id once.
void ZemvoConvo::storeOnce()
{
    setModified(true);
    const bool persist = isPersist();
    // Save refuses a conversation that does not persist, so the flag is raised for this one call
    // and then put back.
    if (!persist)
        setPersist(true);
    Save();
    if (!persist)
        setPersist(false);
    keyValidationInit();
}

ZemvoConvo::~ZemvoConvo()
{
    // The key entries belong to this object and go with it; the users in members are only pointed
    // at and are not deleted here.
    qDeleteAll(memberKeyEntries);
    memberKeyEntries.clear();
}

// Copies a row into the fields by column name, so the order of the columns in the table does not
// matter.
void ZemvoConvo::readRow(const QSqlRecord &r)
{
    auto v = [&r](const QString &name) { return r.value(name); };
    // Only a stored 1 is true; 0, NULL and any other number read as false. writeRow stores 1 or 0
    // to match.
    auto flag = [&v](const QString &name) { return v(name).toLongLong() == 1; };
    vGroupID = v(Col::vGroupID).toString();
    unreadMessages = v(Col::unreadMessages).toInt();
    lastTimestamp = v(Col::lastTimestamp).toLongLong();
    // An older value such as 1600000000000 lies below the threshold and becomes 1600000000000000.
    // A 0 stays 0.
    if (lastTimestamp < microsecondThreshold)
        lastTimestamp *= 1000;
    lastSortingTimestamp = v(Col::lastSortingTimestamp).toLongLong();
    lastInboxTimestamp = v(Col::lastInboxTimestamp).toLongLong();
    lastReadTimestamp = v(Col::lastReadTimestamp).toLongLong();
    lastViewTimestamp = v(Col::lastViewTimestamp).toLongLong();
    lastRecoverTimestamp = v(Col::lastRecoverTimestamp).toLongLong();
    needsInfo = flag(Col::needsInfo);
    destructTime = v(Col::destructTime).toInt();
    bor = v(Col::bor).toInt();
    // The name stays sealed on loading; getVGroupTag opens it when it is first asked for.
    vGroupTagSec = v(Col::vGroupTagSec).toByteArray();
    isHidden = flag(Col::isHidden);
    isConvoStarred = flag(Col::isConvoStarred);
    shouldDisplayInConvoList = flag(Col::shouldDisplayInConvoList);
    convoType = v(Col::convoType).toInt();
    masterOfRoom = flag(Col::masterOfRoom);
    roomPurpose = v(Col::roomPurpose).toString();
    // Stored as the creator's user ID hash. If no user is found for it the pointer is null, and
    // writeRow then leaves the stored hash untouched.
    createdBy = listedUser(v(Col::createdBy).toString());
    createdDate = v(Col::createdDate).toString();
    guiVerificationState = v(Col::guiVerificationState).toInt();
    keyVerLastMsgType = v(Col::keyVerLastMsgType).toInt();
    convoFlags = v(Col::convoFlags).toLongLong();
    pendingRecovery = v(Col::pendingRecovery).toInt();
}

// ---- saving ----

QSqlRecord ZemvoConvo::getFieldList()
{
    static const QList<QPair<QString, QVariant::Type>> fields{
        {Col::_id, QVariant::Int}, {Col::vGroupID, QVariant::String}, {Col::unreadMessages, QVariant::Int},
        {Col::lastUser, QVariant::Int}, {Col::lastTimestamp, QVariant::LongLong},
        {Col::lastSortingTimestamp, QVariant::LongLong}, {Col::lastInboxTimestamp, QVariant::LongLong},
        {Col::lastReadTimestamp, QVariant::LongLong}, {Col::lastViewTimestamp, QVariant::LongLong},
        {Col::lastRecoverTimestamp, QVariant::LongLong}, {Col::account, QVariant::Int}, {Col::needsInfo, QVariant::Int},
        {Col::vGroupTagSec, QVariant::ByteArray}, {Col::isSticky, QVariant::Int}, {Col::isHidden, QVariant::Int},
        {Col::isConvoStarred, QVariant::Int}, {Col::destructTime, QVariant::Int},
        {Col::shouldDisplayInConvoList, QVariant::Int}, {Col::convoType, QVariant::Int},
        {Col::masterOfRoom, QVariant::Int}, {Col::roomPurpose, QVariant::String}, {Col::createdBy, QVariant::Int},
        {Col::createdDate, QVariant::String}, {Col::guiVerificationState, QVariant::Int},
        {Col::keyVerLastMsgType, QVariant::Int}, {Col::bor, QVariant::Int}, {Col::convoFlags, QVariant::LongLong},
        {Col::pendingRecovery, QVariant::Int}};
    // Every call returns a new record holding names and types without values; the list behind it
    // is built once.
    QSqlRecord record;
    for (const auto &field : fields)
        record.append(QSqlField(field.first, field.second));
    return record;
}

// One statement per write; lastUser and createdBy are written only when
// set, so an update keeps what is stored for them otherwise.
bool ZemvoConvo::writeRow(bool isNew)
{
    // A copy, because the optional columns are appended below and the shared list must not grow
    // with each save.
    QStringList columns = writtenColumns();
    // A user that has no row yet has id -1, which would point at nothing, so it is treated as not
    // set.
    const bool withLastUser = lastUser && lastUser->id() != -1;
    if (withLastUser)
        columns << Col::lastUser;
    if (createdBy)
        columns << Col::createdBy;
    // The row id is not among the columns: an insert leaves it to the database, and an update uses
    // it to pick the row, which is why only updates bind it below.
    const QString sql = isNew ? ZemvoRowWriter::insertStatement(ZemvoDBNames::Zemvo_Convo, columns)
                              : ZemvoRowWriter::updateStatement(ZemvoDBNames::Zemvo_Convo, columns, Col::_id);
    ZemvoRowWriter writer(sql, isNew ? "SAVE CONVO (insert)" : "SAVE CONVO (update)");
    writer.bind(Col::vGroupID, vGroupID);
    writer.bind(Col::unreadMessages, unreadMessages);
    writer.bind(Col::lastTimestamp, lastTimestamp);
    writer.bind(Col::lastSortingTimestamp, lastSortingTimestamp);
    writer.bind(Col::lastInboxTimestamp, lastInboxTimestamp);
    writer.bind(Col::lastReadTimestamp, lastReadTimestamp);
    writer.bind(Col::lastViewTimestamp, lastViewTimestamp);
    writer.bind(Col::lastRecoverTimestamp, lastRecoverTimestamp);
    // account is always 1 and isSticky always 0, whatever the row held before.
    writer.bind(Col::account, 1);
    writer.bind(Col::needsInfo, needsInfo ? 1 : 0);
    // Only the sealed name goes into the row; the readable vGroupTag is not bound.
    writer.bind(Col::vGroupTagSec, vGroupTagSec);
    writer.bind(Col::isSticky, 0);
    writer.bind(Col::isHidden, isHidden ? 1 : 0);
    writer.bind(Col::isConvoStarred, isConvoStarred ? 1 : 0);
    writer.bind(Col::destructTime, destructTime);
    writer.bind(Col::shouldDisplayInConvoList, shouldDisplayInConvoList ? 1 : 0);
    writer.bind(Col::convoType, convoType);
    writer.bind(Col::masterOfRoom, masterOfRoom ? 1 : 0);
    writer.bind(Col::roomPurpose, roomPurpose);
    writer.bind(Col::createdDate, createdDate);
    writer.bind(Col::guiVerificationState, guiVerificationState);
    writer.bind(Col::keyVerLastMsgType, keyVerLastMsgType);
    writer.bind(Col::bor, bor);
    writer.bind(Col::convoFlags, convoFlags);
    writer.bind(Col::pendingRecovery, pendingRecovery);
    if (withLastUser)
        writer.bind(Col::lastUser, lastUser->id());
    if (createdBy)
        writer.bind(Col::createdBy, createdBy->userIDHash);
    if (!isNew)
        writer.bind(Col::_id, id());
    if (!writer.write())
        return false;
    // Taken over at once, since the sync manager and the linked rows are keyed by this id as soon
    // as writeRow returns.
    if (isNew)
        setId(int(writer.insertedId()));
    return true;
}

// Needs the conversation's row id, so Save calls it only after the row itself is written.
void ZemvoConvo::writeLinkedRows()
{
    m_membership.writeMemberRows();
    saveFileVaultDb();
    // One-to-one conversations store no control events, in keeping with hasRoomSyncEvents.
    if (convoType != OneToOne)
        syncMgr.saveAllDbMsgEvents(id(), this);
}

// Returns true only when a new row was inserted. A successful update returns false just as a
// failure does, so the result cannot be used to detect errors.
bool ZemvoConvo::Save()
{
    if (!isPersist() || !ZemvoDBObject::Save())
        return false;
    // Read before writeRow, which gives a new conversation its id and would make this test false.
    const bool isNew = id() == -1;
    // Covers the row and its linked rows, so other code that takes this mutex cannot run between
    // them.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    // A failed write leaves the conversation marked as modified and, if it is new, out of the
    // conversation list.
    if (!writeRow(isNew))
        return false;
    // Happens once in the life of a conversation, at its first insert; updates find it already
    // attached and listed.
    if (isNew) {
        syncMgr.attach(id(), this);
        ZemvoConvoList::instance().insertItem(vGroupID, this);
    }
    writeLinkedRows();
    setModified(false);
    return isNew;
}

void ZemvoConvo::saveAndNotifyChanged()
{
    // A batch that holds conversation changes saves this one once, with
    // its flush.
    if (convoChangeSavesHeld() && !isReleased()) {
        setModified(true);
        // A kind that is already pending is kept, so a conversation still to be announced as added
        // is not reduced to a mere change.
        if (pendingNotifyKind == NotifyNone)
            pendingNotifyKind = NotifyChanged;
        return;
    }
    setModified(true);
    // The result is not checked, since false is also the normal answer for an update. The list is
    // notified either way, even for a conversation that does not persist.
    Save();
    ZemvoConvoList::instance().notifyChangedItem(this, false);
}

// Carries out what was left pending on a conversation and clears the mark, so a second call
// without a new change does nothing.
void ZemvoConvo::saveAndNotify(ZemvoConvo *convo)
{
    if (!convo)
        return;
    switch (convo->pendingNotifyKind) {
    case NotifyAdded:
        // Save would refuse the conversation otherwise. Unlike in storeOnce the flag is not put
        // back, so from here on it persists.
        convo->setPersist(true);
        convo->setNotify(true);
        convo->Save();
        // Announced after the save, so that listeners meet a conversation that has already been
        // through Save.
        ZemvoConvoList::instance().notifyAddedItem(convo);
        convo->pendingNotifyKind = NotifyNone;
        convoBackupNeeded = true;
        break;
    case NotifyChanged:
        convo->setPersist(true);
        convo->setNotify(true);
        convo->Save();
        ZemvoConvoList::instance().notifyChangedItem(convo, false);
        convo->pendingNotifyKind = NotifyNone;
        break;
    // Nothing is saved or announced for this kind; it only asks for a new backup.
    case NotifyBackupOnly:
        convo->pendingNotifyKind = NotifyNone;
        convoBackupNeeded = true;
        break;
    default:
        break;
    }
}

// ---- validity, ids, name ----

bool ZemvoConvo::isValid()
{
    if (vGroupID.isEmpty()) {
        qCCritical(lcStore) << "ZemvoConvo::isValid: vgroupID is empty!";
        return false;
    }
    if (convoType == Room) {
        {
            // The inner block releases the lock before the name is read, which may involve
            // decrypting it.
            ZemvoReadLocker hold(moderatorsLock);
            if (moderators.isEmpty())
                return false;
        }
        // A name that cannot be opened reads as empty, so the room counts as invalid until a later
        // call succeeds in opening it.
        return !getVGroupTag().isEmpty();
    }
    if (convoType == OneToOne) {
        ZemvoReadLocker hold(membersLock);
        return !members.isEmpty();
    }
    // Any other type, a group for one, needs no more than its id.
    return true;
}

// The core library's id for the member set, under the active session; a
// member without a core record fails the whole set (status -2).
QString ZemvoConvo::coreVGroupID(const QList<ZemvoUser *> &users, bool room, int &status)
{
    // Created without callbacks, so the array neither retains nor releases the records. Both ways
    // out below therefore pass it to ZemvoUserStorageFreeArray.
    CFMutableArrayRef records = CFArrayCreateMutable(nullptr, users.size(), nullptr);
    for (ZemvoUser *user : users) {
        ZemvoUserStorage *record = user ? user->toUserStorage() : nullptr;
        if (!record) {
            ZemvoUserStorageFreeArray(&records);
            status = -2;
            return QString();
        }
        CFArrayAppendValue(records, record);
    }
    int32_t coreStatus = 0;
    CFStringRef id = activeSessionGenerateVGroupID(getActiveSession(), records, room, &coreStatus);
    ZemvoUserStorageFreeArray(&records);
    status = coreStatus;
    const QString text = id ? qStringFromCFString(id, true) : QString();
    // The caller receives the status in either case; an error status discards any text that came
    // back with it.
    return zemvoIsError(coreStatus) ? QString() : text;
}

// Mode 1 asks for a room's id, any other mode for an ordinary one. An empty string means failure.
QString ZemvoConvo::generateVGroupID(const QList<ZemvoUser *> &users, int mode)
{
    int status = 0;
    const QString generated = coreVGroupID(users, mode == 1, status);
    // Only 1 is success: a status of 0 fails as surely as the -2 for a member without a core
    // record.
    if (status != 1) {
        qCWarning(lcStore) << "VGroupID Generate Error: " << status;
        return QString();
    }
    return generated;
}

// A failed decrypt may be passing (no session yet, a session being
// replaced): the stored name stays so that a later call can read it.
ZemvoSealSite ZemvoConvo::tagSite() const
{
    // Sealing and opening both build their site here from the table, the column and vGroupID, so
    // the two always agree on it.
    return ZemvoSealSite{ZemvoDBNames::Zemvo_Convo, Col::vGroupTagSec, vGroupID};
}

QString ZemvoConvo::getVGroupTag()
{
    // Opened once and then served from vGroupTag. After a failure vGroupTag stays empty, so the
    // next call tries again.
    if (vGroupTag.isEmpty() && !vGroupTagSec.isEmpty()) {
        int status = 0;
        const QString name = ZemvoSessionSeal::openString(tagSite(), vGroupTagSec, &status);
        m_tagDecryptFailed = status != 1;
        if (m_tagDecryptFailed)
            qCWarning(lcStore) << "Error reading vGroupTag: " << status << ", the stored name is kept";
        else
            vGroupTag = name;
    }
    return vGroupTag;
}

// A blank name removes the stored one and saves every time; any other name is sealed and saved
// only if it differs from the current one.
void ZemvoConvo::setVGroupTag(const QString &name)
{
    if (name.trimmed().isEmpty()) {
        vGroupTag.clear();
        vGroupTagSec.clear();
    } else {
        // Compares through the getter, not the field, so a name that is still sealed after loading
        // is opened first and an unchanged one causes no save.
        if (name == getVGroupTag())
            return;
        if (getActiveSession()) {
            int status = 0;
            const QByteArray sealed = ZemvoSessionSeal::sealString(tagSite(), name, &status);
            if (status == 1)
                vGroupTagSec = sealed;
            else
                qCWarning(lcStore) << "Error saving vGroupTag: " << status;
        }
        vGroupTag = name;
    }
    saveAndNotifyChanged();
}

// ---- small setters ----

bool ZemvoConvo::setDestructTime(quint32 seconds)
{
    // A time that is too short is refused, not raised to the minimum; the old value stays and
    // nothing is saved.
    if (seconds < minimumDestructTime)
        return false;
    destructTime = qint32(seconds);
    saveAndNotifyChanged();
    return true;
}

void ZemvoConvo::setConvoFlag(qint64 bit, bool on)
{
    // With flags 1, turning bit 2 on gives 3, and turning it off again gives 1; the other bits
    // keep their values. An unchanged result skips the save.
    const qint64 flags = on ? (convoFlags | bit) : (convoFlags & ~bit);
    if (flags == convoFlags)
        return;
    convoFlags = flags;
    saveAndNotifyChanged();
}

void ZemvoConvo::setNotifyMe(bool on)
{
    // Bits 1 and 2 are stored in convoFlags, so these numbers must keep their meaning for existing
    // rows, and a new flag needs a bit of its own.
    setConvoFlag(1, on);
}

void ZemvoConvo::setPinned(bool on)
{
    setConvoFlag(2, on);
}

void ZemvoConvo::setPendingRecovery(int value, bool save)
{
    if (value == pendingRecovery)
        return;
    // Without save the new value stays in memory until something else saves the conversation.
    pendingRecovery = value;
    if (save)
        saveAndNotifyChanged();
}

bool ZemvoConvo::hasRoomSyncEvents() const
{
    // A one-to-one conversation has no such events to wait for and always answers yes.
    return convoType == OneToOne || syncMgr.hasRoomSyncEvents();
}

bool ZemvoConvo::addNonAuthoritativeCtlMessageEvent(const ZemvoGroupControlSyncMgr::Event &event)
{
    // Asked before the event is added, so that the list is notified only when the answer changes
    // from no to yes. Later events, and those of one-to-one conversations, are added without a
    // notice.
    const bool hadEvents = hasRoomSyncEvents();
    if (!syncMgr.addCtlMessageEvent(event))
        return false;
    if (!hadEvents)
        ZemvoConvoList::instance().notifyChangedItem(this, false);
    return true;
}

void ZemvoConvo::setKeyVerLastMsgType(int type)
{
    keyVerLastMsgType = type;
    qCDebug(lcStore) << "setKeyVerLastMsgType(), keyVerLastMsgType=" << type;
    // Saves on every call, even if the type is the same as before.
    saveAndNotifyChanged();
}

bool ZemvoConvo::isStatusRefreshDue() const
{
    // Due as soon as the full interval has passed; both times must use the unit of
    // currentClockTime.
    return ZemvoMessageEnvironment::currentClockTime() - statusRefreshTime >= statusRefreshInterval;
}

// ---- the ZemvoConvoLink side messages see ----

ZemvoConvo *ZemvoConvo::linkedConvo()
{
    return this;
}

int ZemvoConvo::convoRowId() const
{
    return id();
}

QString ZemvoConvo::convoVGroupID() const
{
    return vGroupID;
}

int ZemvoConvo::convoKind() const
{
    return convoType;
}

ZemvoMessageList *ZemvoConvo::convoMessageList()
{
    // Points into this object, so it must not be used after the conversation is gone.
    return &messages;
}

void ZemvoConvo::lowerEarliestCleanupTime(qint64 t)
{
    // The time only ever moves earlier: with 500 set, 300 replaces it, while 700, 0 and negative
    // values are ignored.
    if (t > 0 && t < earliestCleanupTime)
        earliestCleanupTime = t;
}

QList<ZemvoUser *> ZemvoConvo::convoMembers()
{
    return m_membership.memberSnapshot();
}

// ---- names, keys, room state and the dump ----

QString createConvoNameForGroup(ZemvoConvo *convo)
{
    if (!convo) {
        qCWarning(lcStore) << "createConvoNameForGroup Error, convo is null";
        return QString();
    }
    // Rooms and one-to-one conversations get an empty string here, even if they have a name.
    if (convo->convoType != ZemvoConvo::Group) {
        qCWarning(lcStore) << "createConvoNameForGroup Error, convo is not a group convo";
        return QString();
    }
    // A name of its own comes first; only an unnamed group is named after its members.
    const QString name = convo->getVGroupTag();
    if (!name.isEmpty())
        return name;
    QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    // Sorted by user ID, so the same members give the same order of names however the list was
    // filled. The sort works on a snapshot and leaves the conversation's own order alone.
    std::sort(members.begin(), members.end(),
              [](ZemvoUser *a, ZemvoUser *b) { return a->getUserID() < b->getUserID(); });
    QStringList names;
    for (ZemvoUser *member : qAsConst(members))
        names << member->getDisplayName(true);
    return names.join(QStringLiteral(", "));
}

QStringList ZemvoConvo::getMentionList()
{
    if (convoType == OneToOne)
        return {};
    QStringList handles;
    for (ZemvoUser *member : getKeyedMembers())
        handles << member->getMentionNames();
    // Sorted before @all is put in front, so that @all stays first whatever the handles are.
    std::sort(handles.begin(), handles.end());
    handles.prepend(QStringLiteral("@all"));
    return handles;
}

QByteArray ZemvoConvo::computeIdStateKey()
{
    // The digest depends on the order of the parts: room state, app id, server id hash. Moving one
    // of them changes every key.
    QCryptographicHash hash(QCryptographicHash::Sha3_512);
    // Without a room state the character 0 is hashed in its place, so this part is never empty.
    hash.addData(roomStateId.isEmpty() ? QByteArray("0") : roomStateId);
    hash.addData(QByteArray::fromHex(ZemvoSessionSeal::sessionAppID().toLatin1()));
    ZemvoUser *self = getSelfUser();
    // The hex text is hashed as the bytes it stands for; without a self user this part adds
    // nothing.
    hash.addData(QByteArray::fromHex(self ? self->getServerIDHash().toLatin1() : QByteArray()));
    return hash.result();
}

// Rooms compare these hashes between devices: SHA-256 in hex of the first
// five characters of the trimmed, lower-cased name, as the session's
// hashToHex(text, 1, no salt) computes it.
QString ZemvoConvo::getVGroupTagHash()
{
    const QString name = getVGroupTag().toLower().trimmed();
    if (name.isEmpty())
        return QString();
    // Trimmed again because the cut can end in a blank: "Team One" becomes "team one", then "team
    // " and finally "team". Leaving out a step would make the hashes differ between devices.
    const QString cut = QString::fromLatin1(name.left(5).trimmed().toLatin1());
    return QString::fromLatin1(QCryptographicHash::hash(cut.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Compares and logs only; roomStateId is not changed here, and acting on the answer is up to the
// caller.
bool ZemvoConvo::verifyRoomStateParent(int controlType, bool isLocal, const QByteArray &parent,
                                       const QByteArray &newState)
{
    const QByteArray current = roomStateId;
    // If either side has no state there is nothing to compare, and the update passes without a log
    // entry.
    if (parent.isEmpty() || current.isEmpty())
        return true;
    const QString label = roomStateLabel(isLocal, controlType);
    // Control type 1 is confirmed whatever its parent state is; every other type must name the
    // current state as its parent.
    if (controlType == 1 || parent == current) {
        const QString ending = controlType == 1 ? QStringLiteral("): new state will be applied to room/group.")
                                                : QStringLiteral("): new state will be applied to room/group..");
        qCInfo(lcStore).noquote().nospace() << "ROOM STATE UPDATE CONFIRM (" << label << ending
                                            << "\n\tRoom State (new state   ) = " << newState.toHex()
                                            << "\n\tRoom State (parent state) = " << parent.toHex();
        return true;
    }
    qCWarning(lcStore).noquote().nospace()
        << "ROOM STATE UPDATE MISMATCH (" << label
        << "): current state does not match, but is applied to room/group (for preliminary shake-out tests)"
        << "\n\tRoom State (new state from request   ) = " << newState.toHex()
        << "\n\tRoom State (parent state from request) = " << parent.toHex()
        << "\n\tRoom State (parent state from local  ) = " << current.toHex();
    return false;
}

// Keys in the dump are public signing keys; user IDs and names pass the
// redaction switch. Cached messages have no dump of their own yet, so
// withMessages lists their ids.
void ZemvoConvo::dumpInfo(ZemvoConvo *convo, bool withMessages)
{
    if (!convo)
        return;
    auto line = [](const QString &text) { qCDebug(lcStore).noquote() << text; };
    auto id = [](ZemvoUser *user) { return ZemvoLogger::redacted(user->getUserID()); };
    const QString separator = QString(8, QLatin1Char(' ')) + QString(78, QLatin1Char('-'));
    line(QStringLiteral("CONVO INFO: Id: %1, VGroupID: %2, VGroupTag: %3, TTL: %4")
             .arg(convo->id())
             .arg(convo->vGroupID, ZemvoLogger::redacted(convo->getVGroupTag()))
             .arg(convo->destructTime));
    for (ZemvoUser *member : convo->membership().memberSnapshot())
        line(QStringLiteral("        USER   INFO: ") + id(member));
    line(separator);
    if (convo->convoType == Room) {
        QList<QByteArray> moderatorKeys;
        for (ZemvoUser *moderator : convo->membership().moderatorSnapshot()) {
            // Gathered first, because the members' signing keys are checked against this list
            // further down.
            moderatorKeys << moderator->signingKey();
            line(QStringLiteral("        MODERATORS INFO: %1, Hash: %2")
                     .arg(id(moderator), moderator->getServerIDHash()));
            line(QStringLiteral("            UserSKey=") + QString::fromLatin1(moderator->signingKey().toHex()));
        }
        line(separator);
        ZemvoUser *self = getSelfUser();
        for (ZemvoUser *member : convo->getKeyedMembers()) {
            const auto entry = convo->getMemberSigningKeyEntry(member);
            const QString pad(21, QLatin1Char(' '));
            if (member == self) {
                line(QStringLiteral("        MEMBER INFO: ") + id(member));
                line(pad + QStringLiteral("UserSKey=") + QString::fromLatin1(member->signingKey().toHex()));
            } else if (entry) {
                // The verdict if neither test below matches. The member's own key is tested first,
                // so a moderator whose entry holds their own key is reported as equal, not as
                // VALID.
                QString validity = QStringLiteral("NOT A CURRENT MODERATOR!");
                if (entry->signingKey == member->signingKey())
                    validity = QStringLiteral("Equal to member's Skey");
                else if (moderatorKeys.contains(entry->signingKey))
                    validity = QStringLiteral("VALID");
                line(QStringLiteral("        MEMBER INFO: %1, MemberValidity: %2").arg(id(member), validity));
                line(pad + QStringLiteral("MbrValSKey=") + QString::fromLatin1(entry->signingKey.toHex()));
            }
        }
        // A second pass for members without a signing key entry, which the loop above lists only
        // if they are the session's own user.
        for (ZemvoUser *member : convo->membership().memberSnapshot()) {
            if (convo->getMemberSigningKeyEntry(member))
                continue;
            line(QStringLiteral("        MEMBER INFO: %1, MemberValidity: NOT SET!").arg(id(member)));
            line(QString(21, QLatin1Char(' ')) + QStringLiteral("UserSKey=")
                 + QString::fromLatin1(member->signingKey().toHex()));
        }
        line(separator);
    }
    if (withMessages) {
        line(QStringLiteral("        MESSAGE INFO DUMP: "));
        for (const QString &key : convo->messages.getKeys())
            line(QStringLiteral("            ") + key);
        line(separator);
    }
}

} // namespace ZemvoCore
