// Conversations, rooms and their messages rebuilt from a ConvoBackup.
//
// A restore never leaves half a backup behind: every record is checked
// before anything is written (settings present, participants and senders
// known, the id of the right kind), and the rows are then written in one
// transaction on this thread's connection that commits only when every
// conversation and message was stored. A failure rolls the rows back and
// takes the conversations it listed out of memory again. Conversations
// already stored here are kept as they are.
#include "ZemvoConvoBackup.h"

#include "ConvoBackup.pb.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "QSQLCipherDriver.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoInbox.h"
#include "ZemvoMessagePersistence.h"
#include "ZemvoOutbox.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>

#include <climits>
#include <limits>

namespace ZemvoCore {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("general", text);
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

int roomTypeOf(const QString &vGroupID)
{
    if (vGroupID.startsWith(QLatin1Char('S')))
        return ZemvoConvo::Room;
    if (vGroupID.startsWith(QLatin1Char('G')))
        return ZemvoConvo::Group;
    return -1;
}

bool fail(QString &errorText, const QString &why, const char *prefix)
{
    errorText = why;
    qCCritical(lcStore).noquote() << QLatin1String(prefix) + why;
    return false;
}

// ---- the checks made before anything is written ----

// The record's unsigned values fit the row's fields: times (microseconds,
// expiry in seconds) its 64-bit times, type and burn-on-read its integers.
bool valuesFitTheRow(const ConvoBackup_Message &message)
{
    constexpr quint64 most = quint64(std::numeric_limits<qint64>::max());
    return message.timestamp() <= most && message.expiration() <= most
           && message.messagetype() <= quint64(INT_MAX) && message.bor() <= quint64(INT_MAX);
}

bool checkMessages(const ConvoBackupMessages &messages, QString &errorText, const char *prefix)
{
    for (const ConvoBackup_Message &message : messages) {
        if (!getUserWithServerIDHash(text(message.usersender())))
            return fail(errorText, tr("Message sender not found in contacts."), prefix);
        if (!valuesFitTheRow(message))
            return fail(errorText, tr("Message of the backup has a time, type or value out of range."), prefix);
    }
    return true;
}

bool checkConvoInfo(const ConvoBackup_ConvoInfo &info, QString &errorText)
{
    const char *prefix = "DEVICE CONVO RESTORE: ";
    const QString vGroupID = text(info.vgroupid());
    if (!info.has_settings())
        return fail(errorText, tr("Convo Settings missing from 1:1 conversation, ignoring convo."), prefix);
    for (const MessageBody_Control_RoomMember &participant : info.participants()) {
        if (!getUserWithServerIDHash(text(participant.idhash())))
            return fail(errorText,
                        tr("Participant could not be found in contacts, ignoring convo. Convo = %1, UserHash = %2")
                            .arg(vGroupID, text(participant.idhash())),
                        "DEVICE CONVO RESTORE:  ");
    }
    if (info.participants_size() == 0)
        return fail(errorText, tr("No participant in convo (one is required), ignoring. Convo = %1").arg(vGroupID),
                    prefix);
    if (roomTypeOf(vGroupID) != -1)
        return fail(errorText,
                    tr("Invalid convo type for convo info, room/group detected, ignoring convo. Convo = %1").arg(vGroupID),
                    prefix);
    return checkMessages(info.messages(), errorText, "DEVICE RESTORE CONVO MESSAGE: ");
}

bool checkRoomInfo(const ConvoBackup_RoomInfo &info, QString &errorText)
{
    const char *prefix = "DEVICE ROOM RESTORE: ";
    const QString vGroupID = text(info.vgroupid());
    if (!info.has_state())
        return fail(errorText, tr("Room State missing from room conversation, ignoring room."), prefix);
    if (!info.state().has_settings())
        return fail(errorText,
                    tr("Room Settings missing from room conversation, ignoring room. Room/Group = %1").arg(vGroupID),
                    prefix);
    if (roomTypeOf(vGroupID) == -1)
        return fail(errorText,
                    tr("Invalid convo type for room info, 1:1 detected, ignoring room. Room/Group = %1").arg(vGroupID),
                    prefix);
    return checkMessages(info.messages(), errorText, "DEVICE RESTORE ROOM MESSAGE: ");
}

bool checkBackup(const ConvoBackup &backup, QString &errorText)
{
    for (const ConvoBackup_RoomInfo &room : backup.rooms()) {
        if (!checkRoomInfo(room, errorText))
            return false;
    }
    for (const ConvoBackup_ConvoInfo &convo : backup.convos()) {
        if (!checkConvoInfo(convo, errorText))
            return false;
    }
    return true;
}

// ---- writing ----

void applyCommonFields(ZemvoConvo *convo, bool hasUpdate, quint64 lastUpdate, quint64 lastRead, bool hasProperties,
                       bool pinned)
{
    if (hasUpdate)
        convo->lastSortingTimestamp = qint64(lastUpdate) * 1000000;
    convo->lastReadTimestamp = qint64(lastRead);
    if (hasProperties && pinned)
        convo->setPinned(true);
}

// A save took effect when the row has its id and is no longer modified
// (Save itself answers only whether it inserted).
bool saved(ZemvoConvo *convo)
{
    convo->setModified(true);
    convo->setPersist(true);
    convo->Save();
    return convo->id() != -1 && !convo->isModified();
}

// The second save of a restored conversation: persisted and announced.
bool finishRestored(ZemvoConvo *convo)
{
    convo->setNotify(true);
    return saved(convo);
}

bool restoreMessages(ZemvoConvo *convo, const ConvoBackupMessages &records, int &count, QString &errorText,
                     const char *prefix)
{
    qint64 earliest = ZemvoConvo::noCleanupTime;
    convo->earliestCleanupTime = ZemvoConvo::noCleanupTime;
    ZemvoUser *self = getSelfUser();
    QList<ZemvoMessage *> built;
    for (const ConvoBackup_Message &record : records) {
        ZemvoUser *sender = getUserWithServerIDHash(text(record.usersender()));
        if (!sender)
            return fail(errorText, tr("Message sender not found in contacts."), prefix);
        if (ZemvoMessage *message = convo->addMessageFromBackup(record, sender, earliest, sender != self))
            built << message;
    }
    if (built.isEmpty())
        return true;
    count += built.size();
    convo->earliestCleanupTime = earliest;
    if (bulkInsertMessages(built, false) != built.size())
        return fail(errorText, tr("Messages of the backup could not be stored."), prefix);
    return true;
}

// Takes the conversations a failed restore listed out of memory again.
void unlistRestored(const QStringList &vGroupIDs)
{
    for (const QString &vGroupID : vGroupIDs) {
        auto *convo = static_cast<ZemvoConvo *>(getConvoList()->removeItem(vGroupID));
        if (!convo)
            continue;
        convo->messageCache().releaseCachedMessages(false);
        convo->markReleased();
        ZemvoDBObject::deferredDelete(convo);
    }
}

} // namespace

void applyBackupRecord(ZemvoMessage *message, const ConvoBackup_Message &record)
{
    message->convo = getConvoWithVGroupID(message->vGroupID);
    message->bodyData = QByteArray::fromStdString(record.content());
    message->destructTime = qint64(record.expiration()); // checked by valuesFitTheRow
    const auto *convo = static_cast<ZemvoConvo *>(message->convo);
    message->ttl = record.expiration() != 0 && convo ? convo->destructTime : 0;
    message->bor = int(qint64(record.bor()));
    message->isMsgStarred = record.isstarred();
    message->parseBody(false, true);
}

bool restoreConvoMessages(ZemvoConvo *convo, const ConvoBackupMessages &messages, int &count, QString &errorText)
{
    return restoreMessages(convo, messages, count, errorText, "DEVICE RESTORE CONVO MESSAGE: ");
}

bool restoreRoomMessages(ZemvoConvo *convo, const ConvoBackupMessages &messages, int &count, QString &errorText)
{
    return restoreMessages(convo, messages, count, errorText, "DEVICE RESTORE ROOM MESSAGE: ");
}

bool restoreConvoInfo(const ConvoBackup_ConvoInfo &info, ZemvoConvoBackupResult &counters, QString &errorText)
{
    if (!checkConvoInfo(info, errorText))
        return false;
    const QString vGroupID = text(info.vgroupid());
    QList<ZemvoUser *> participants;
    for (const MessageBody_Control_RoomMember &participant : info.participants())
        participants << getUserWithServerIDHash(text(participant.idhash()));
    const QString name = participants.first()->getDisplayName(true);
    auto *convo = new ZemvoConvo(vGroupID, name, participants, quint32(info.settings().ttl()), ZemvoConvo::OneToOne,
                                 false, int(qint64(info.settings().bor())), false);
    applyCommonFields(convo, info.has_lastupdatetimestamp(), info.lastupdatetimestamp(), info.lastreadtimestamp(),
                      info.has_privateproperties(), info.privateproperties().pinned());
    if (!saved(convo))
        return fail(errorText, tr("Memory allocation failure. See logs."), "DEVICE CONVO RESTORE: Could not store convo, ");
    convo->setPersist(false);
    if (!restoreConvoMessages(convo, info.messages(), counters.messages, errorText)) {
        qCCritical(lcStore) << "DEVICE CONVO RESTORE: Failed messages restore.";
        return false;
    }
    if (!finishRestored(convo))
        return fail(errorText, tr("Memory allocation failure. See logs."), "DEVICE CONVO RESTORE: Could not store convo, ");
    ++counters.oneToOneConvos;
    return true;
}

bool restoreRoomInfo(const ConvoBackup_RoomInfo &info, ZemvoConvoBackupResult &counters, QString &errorText,
                     bool skipRoomState)
{
    if (!checkRoomInfo(info, errorText))
        return false;
    const QString vGroupID = text(info.vgroupid());
    const MessageBody_Control_State &state = info.state();
    const MessageBody_Control_Settings &settings = state.settings();
    ZemvoUser *self = getSelfUser();
    QList<ZemvoUser *> members, found;
    for (const MessageBody_Control_RoomMember &member : state.activemembers()) {
        ZemvoUser *user = getUserWithServerIDHash(text(member.idhash()));
        if (!user) {
            qCCritical(lcStore).noquote()
                << QStringLiteral("DEVICE ROOM RESTORE: ")
                       + tr("Active member could not be found in contacts, ignoring member. Room/Group = %1, UserHash = %2")
                             .arg(vGroupID, text(member.idhash()));
            found << nullptr;
            continue;
        }
        found << user;
        if (user != self)
            members << user;
    }
    const int type = roomTypeOf(vGroupID);
    auto *convo = new ZemvoConvo(vGroupID, text(settings.title()), members, quint32(settings.ttl()), type, false,
                                 int(qint64(settings.bor())), false);
    for (int i = 0; i < state.activemembers_size(); ++i) {
        ZemvoUser *user = found.at(i);
        if (!user)
            continue;
        if (user != self)
            convo->updateMemberSigningKey(user, QByteArray::fromStdString(state.activemembers(i).pubkey()));
        if (state.activemembers(i).master())
            convo->addModerator(user, false);
    }
    convo->roomPurpose = text(settings.desc());
    applyCommonFields(convo, info.has_lastupdatetimestamp(), info.lastupdatetimestamp(), info.lastreadtimestamp(),
                      info.has_privateproperties(), info.privateproperties().pinned());
    if (state.has_filevaultinfo()) {
        ZemvoVaultRef vault;
        vault.guid = text(state.filevaultinfo().guid());
        vault.key = QByteArray::fromStdString(state.filevaultinfo().key());
        vault.fileHash = text(state.filevaultinfo().filehash());
        if (!convo->vault.sameUpload(vault))
            convo->setFileVault(vault);
    }
    if (!saved(convo))
        return fail(errorText, tr("Memory allocation failure. See logs."), "DEVICE ROOM RESTORE: Could not store room, ");
    convo->setPersist(false);
    if (!restoreRoomMessages(convo, info.messages(), counters.messages, errorText)) {
        qCCritical(lcStore) << "DEVICE ROOM RESTORE: Failed messages restore.";
        return false;
    }
    // The room's control history makes it a synced room: without it the
    // window leaves the room out, and this device could neither answer a
    // recovery request nor hand the room on to a later device. The save
    // below writes the events with the room.
    if (!skipRoomState && info.has_controlinfo()) {
        convo->syncMgr.restoreFromRecoveryResponse(info.controlinfo(), QByteArray::fromStdString(state.parent()));
        convo->syncMgr.markEventMessagesSkipCleanup();
    }
    if (!finishRestored(convo))
        return fail(errorText, tr("Memory allocation failure. See logs."), "DEVICE ROOM RESTORE: Could not store room, ");
    ++(type == ZemvoConvo::Group ? counters.groups : counters.rooms);
    return true;
}

bool restoreConvoBackup(const ConvoBackup &backup, ZemvoConvoBackupResult &result, bool skipRoomState)
{
    result = ZemvoConvoBackupResult();
    QString errorText;
    if (!checkBackup(backup, errorText)) {
        result.errorText = errorText;
        return false;
    }
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    // Inside a caller's transaction (a device restore writes its contacts
    // first) the caller commits or rolls back the whole of it.
    const auto *driver = qobject_cast<const QSQLCipherDriver *>(db.driver());
    const bool joined = driver && driver->inTransaction();
    if (!joined && !db.transaction()) {
        result.errorText = tr("The backup could not be restored: ") + db.lastError().text();
        qCCritical(lcStore).noquote() << "DEVICE RESTORE: " + result.errorText;
        return false;
    }
    ZemvoConvoBackupResult counters;
    QStringList restored;
    bool ok = true;
    auto isNew = [](const std::string &id) { return !getConvoWithVGroupID(text(id)); };
    for (const ConvoBackup_RoomInfo &room : backup.rooms()) {
        if (!ok || !isNew(room.vgroupid()))
            continue;
        restored << text(room.vgroupid());
        ok = restoreRoomInfo(room, counters, errorText, skipRoomState);
    }
    for (const ConvoBackup_ConvoInfo &convo : backup.convos()) {
        if (!ok || !isNew(convo.vgroupid()))
            continue;
        restored << text(convo.vgroupid());
        ok = restoreConvoInfo(convo, counters, errorText);
    }
    if (ok && !joined && !db.commit()) {
        ok = false;
        errorText = tr("The backup could not be restored: ") + db.lastError().text();
    }
    if (!ok) {
        if (!joined)
            db.rollback();
        unlistRestored(restored);
        qCCritical(lcStore).noquote() << "DEVICE RESTORE: nothing restored, " + errorText;
        result.errorText = errorText;
        return false;
    }
    result = counters;
    result.success = true;
    result.platform = text(backup.platformname()) + QStringLiteral(", ") + text(backup.platformversion());
    return true;
}

} // namespace ZemvoCore
