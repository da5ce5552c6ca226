#pragma once

#include "ZemvoConvoCalls.h"
#include "ZemvoConvoDirectory.h"
#include "ZemvoConvoGuard.h"
#include "ZemvoConvoLink.h"
#include "ZemvoConvoMembership.h"
#include "ZemvoConvoMessageCache.h"
#include "ZemvoConvoRecords.h"
#include "ZemvoConvoVault.h"
#include "ZemvoDBObject.h"
#include "ZemvoGroupControlSyncMgr.h"

#include <limits>
#include "ZemvoMessageList.h"
#include "ZemvoRecursiveRWLock.h"
#include "ZemvoSealSite.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMultiMap>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <atomic>
#include <climits>

class ConvoBackup_Message;
class QSqlQuery;
class ZemvoConvoList;

namespace ZemvoCore {

class ZemvoMessage;
class ZemvoUser;

// One conversation ("Zemvo_Convo"): a one-to-one conversation, a room
// (moderated, with settings) or a group. Besides its stored columns it
// keeps its members and moderators ("Zemvo_ConvoUser", "Zemvo_RoomMaster"),
// the member signing keys as last seen here, a window of its messages in
// memory, its calls and its pinned-file vault ("Zemvo_FileVault").
// Registered in ZemvoConvoList under its vGroupID by its first Save or by
// loadAllConvos; deleted only when the database closes.
//
// The row holds every field and its load and save. What one concern does
// with them is in an object the row owns: its membership (members,
// moderators, signing keys), its message cache (pages, expiry, read
// state), its call records and its vault reference; the set of all
// conversations is ZemvoConvoDirectory. The operations the row has always
// offered forward to them.
//
// Locks: members and moderators each have their own recursive read-write
// lock; every statement runs under the database mutex, taken inside those
// locks and never the other way round. The other fields are not locked:
// cache loads and expiry run on the database worker, message arrival on
// the commit worker and the GUI thread, as their callers arrange.
class ZemvoConvo : public ZemvoDBObject, public ZemvoConvoLink
{
public:
    enum Type { OneToOne = 0, Room = 1, Group = 2 };
    enum NotifyKind { NotifyNone = 0, NotifyAdded = 1, NotifyChanged = 2, NotifyBackupOnly = 3 };
    enum DeleteReason {
        NotDeleted = 0, RemovedInvalid = 1, RoomDeleted = 2, RemovedFromRoom = 3, LeftRoom = 4, OneToOneDeleted = 5
    };

    static constexpr int pageSize = 25;
    static constexpr int prefetchDistance = 15;
    static constexpr quint32 minimumDestructTime = 60;
    static constexpr int sweepIntervalSeconds = 300;
    static constexpr qint64 statusRefreshInterval = 1800;

    // Load (-1: an empty row without database access).
    explicit ZemvoConvo(int rowId = -1);
    // Create: stores the row once.
    ZemvoConvo(const QString &vGroupID, const QString &name, const QList<ZemvoUser *> &members, quint32 destructTime,
               int convoType, bool persist, int bor, bool stampNow);
    // From a message that makes the conversation known: stores the row once.
    ZemvoConvo(const QString &vGroupID, ZemvoMessage *message, const QList<ZemvoUser *> &members, int convoType,
               bool persist);
    ~ZemvoConvo() override;

    // ---- row ----
    // True only when it inserted a new row. A failed write leaves the row
    // modified (and a new row without an id, unlisted).
    bool Save() override;
    void onRowLoaded() override {}
    static void saveAndNotify(ZemvoConvo *convo);
    static void flushPendingNotifications() { ZemvoConvoDirectory::flushPendingNotifications(); }
    static QSqlRecord getFieldList();
    bool isValid();
    static QString generateVGroupID(const QList<ZemvoUser *> &users, int mode);
    // The core library's id of a member set; status is the library's (1 on
    // success).
    static QString coreVGroupID(const QList<ZemvoUser *> &users, bool room, int &status);
    // The clear name, decrypted once. A name that cannot be decrypted
    // leaves the stored bytes alone; lastTagDecryptFailed() tells.
    QString getVGroupTag();
    bool lastTagDecryptFailed() const { return m_tagDecryptFailed; }
    void setVGroupTag(const QString &name);
    bool setDestructTime(quint32 seconds);
    bool getNotifyMe() const { return convoFlags & 1; }
    void setNotifyMe(bool on);
    bool isPinned() const { return convoFlags & 2; }
    void setPinned(bool on);
    int getPendingRecovery() const { return pendingRecovery; }
    void setPendingRecovery(int value, bool save);
    bool isStatusRefreshDue() const;
    void setStatusRefreshTime(int seconds) { statusRefreshTime = seconds; }
    void setKeyVerLastMsgType(int type);
    // Save, then tell the list of the change (without force).
    void saveAndNotifyChanged();

    // ---- members, moderators, signing keys (its membership's) ----
    ZemvoConvoMembership &membership() { return m_membership; }
    bool addMember(ZemvoUser *user) { return m_membership.addMember(user); }
    bool removeUser(ZemvoUser *user) { return m_membership.removeUser(user); }
    static bool removeUserFromConvos(ZemvoUser *user) { return ZemvoConvoMembership::removeUserFromConvos(user); }
    bool hasMember(ZemvoUser *user) { return m_membership.hasMember(user); }
    ZemvoUser *getMemberWithUserID(const QString &userID) { return m_membership.getMemberWithUserID(userID); }
    QString getMemberUserIDs() { return m_membership.getMemberUserIDs(); }
    QList<ZemvoUser *> getKeyedMembers() { return m_membership.getKeyedMembers(); }
    bool addModerator(ZemvoUser *user, bool notify) { return m_membership.addModerator(user, notify); }
    bool removeModerator(ZemvoUser *user, bool notify, bool removeFromList)
    {
        return m_membership.removeModerator(user, notify, removeFromList);
    }
    void setModerators(const QList<ZemvoUser *> &users) { m_membership.setModerators(users); }
    bool isModerator(const QString &userID) { return m_membership.isModerator(userID); }
    QStringList getModeratorHashes() { return m_membership.getModeratorHashes(); }
    void clearModeratorsDb() { m_membership.clearModeratorsDb(); }
    void saveModeratorsDb(bool clearFirst) { m_membership.saveModeratorsDb(clearFirst); }
    std::optional<ZemvoMemberKeyEntry> getMemberSigningKeyEntry(ZemvoUser *user)
    {
        return m_membership.getMemberSigningKeyEntry(user);
    }
    bool updateMemberSigningKey(ZemvoUser *user, const QByteArray &key)
    {
        return m_membership.updateMemberSigningKey(user, key);
    }
    bool updateMemberSigningKeyForHash(const QString &serverIDHash, const QByteArray &key)
    {
        return m_membership.updateMemberSigningKeyForHash(serverIDHash, key);
    }
    bool resetMemberSigningKey(ZemvoUser *user) { return m_membership.resetMemberSigningKey(user); }
    bool removeMemberSigningKeyEntry(ZemvoUser *user) { return m_membership.removeMemberSigningKeyEntry(user); }
    bool hasMemberSigningKey(ZemvoUser *user) { return m_membership.hasMemberSigningKey(user); }
    bool saveConvoUser(int userRowId, const QByteArray &key) { return m_membership.saveConvoUser(userRowId, key); }
    bool saveMemberSigningKeys(bool force) { return m_membership.saveMemberSigningKeys(force); }
    void keyValidationInit() { m_membership.keyValidationInit(); }

    // ---- what its messages see of it ----
    ZemvoConvo *linkedConvo() override;
    int convoRowId() const override;
    QString convoVGroupID() const override;
    int convoKind() const override;
    ZemvoMessageList *convoMessageList() override;
    void lowerEarliestCleanupTime(qint64 t) override;
    QList<ZemvoUser *> convoMembers() override;

    // ---- message cache, expiry, read state (its message cache's) ----
    ZemvoConvoMessageCache &messageCache() { return m_messageCache; }
    void updateFromMessage(ZemvoMessage *message) { m_messageCache.updateFromMessage(message); }
    ZemvoMessage *addMessageFromBackup(const ConvoBackup_Message &record, ZemvoUser *sender, qint64 &earliestCleanup,
                                       bool inbox)
    {
        return m_messageCache.addMessageFromBackup(record, sender, earliestCleanup, inbox);
    }
    ZemvoMessage *getMessageWithMsgID(const QString &msgID) { return m_messageCache.getMessageWithMsgID(msgID); }
    ZemvoMessage *getMessageWithClientMSN(qint64 msn) { return m_messageCache.getMessageWithClientMSN(msn); }
    bool isFullyCached() { return m_messageCache.isFullyCached(); }
    void prepareActivation(bool asynchronous) { m_messageCache.prepareActivation(asynchronous); }
    void prefetchForRow(int row) { m_messageCache.prefetchForRow(row); }
    bool cacheOlderMessages(qint64 since, int limit) { return m_messageCache.cacheOlderMessages(since, limit); }
    static bool cacheMessagesForConvo(const QString &msgID, const QString &vGroupID, int mode, int &count)
    {
        return ZemvoConvoDirectory::cacheMessagesForConvo(msgID, vGroupID, mode, count);
    }
    bool cacheMessagesGeneral(QSqlQuery &query, int &count) { return m_messageCache.cacheMessagesGeneral(query, count); }
    bool cacheMessagesDirect(QSqlQuery &query, QList<ZemvoMessage *> *out)
    {
        return m_messageCache.cacheMessagesDirect(query, out);
    }
    ZemvoMessage *cacheOneMessage(QSqlQuery &query, int &count) { return m_messageCache.cacheOneMessage(query, count); }
    void noteOldestCachedMessage(ZemvoMessage *message) { m_messageCache.noteOldestCachedMessage(message); }
    static void switchActiveConvo(ZemvoConvo *previous, ZemvoConvo *next)
    {
        ZemvoConvoDirectory::switchActiveConvo(previous, next);
    }
    int expireCachedMessages() { return m_messageCache.expireCachedMessages(); }
    static void processExpirations(qint64 now, int interval)
    {
        ZemvoConvoDirectory::processExpirations(now, interval);
    }
    bool expireMessageIfDue(ZemvoMessage *message) { return m_messageCache.expireMessageIfDue(message); }
    void decrementUnread() { m_messageCache.decrementUnread(); }
    bool markAllRead() { return m_messageCache.markAllRead(); }
    bool markReadUpTo(qint64 time) { return m_messageCache.markReadUpTo(time); }
    bool setLastReadTimestamp(qint64 viewTime, qint64 readTime)
    {
        return m_messageCache.setLastReadTimestamp(viewTime, readTime);
    }
    void markReadMessages(bool isLocal) { m_messageCache.markReadMessages(isLocal); }
    static int getTotalUnreadCount() { return ZemvoConvoDirectory::totalUnreadCount(); }

    // ---- the directory's operations, callable here too ----
    // False when the stored conversations could not be read.
    static bool loadAllConvos(bool onDemand, bool dump) { return ZemvoConvoDirectory::loadAllConvos(onDemand, dump); }
    static void releaseAllConvos() { ZemvoConvoDirectory::releaseAllConvos(); }
    static QString findGroupConvoWithMembers(const QList<ZemvoUser *> &users)
    {
        return ZemvoConvoDirectory::findGroupConvoWithMembers(users);
    }

    // ---- details ----
    QStringList getMentionList();
    QByteArray computeIdStateKey();
    QString getVGroupTagHash();
    bool verifyRoomStateParent(int controlType, bool isLocal, const QByteArray &parent, const QByteArray &newState);
    // The room's current state id (kept for the room sync of conversation
    // control; empty when none).
    QByteArray currentRoomStateId() const { return roomStateId; }
    void setCurrentRoomStateId(const QByteArray &stateId) { roomStateId = stateId; }
    static void dumpInfo(ZemvoConvo *convo, bool withMessages);

    // ---- room sync events (rooms and groups) ----
    // Whether the room holds its state; other kinds count as synced.
    bool hasRoomSyncEvents() const;
    // At least one event, each a complete state event another device can
    // fetch again.
    bool hasCompleteSyncEvents() const { return syncMgr.hasValidSyncEvents(); }
    // Hands a room-state event to the sync events; a room that becomes
    // synced by it is announced. False when the event was refused.
    bool addNonAuthoritativeCtlMessageEvent(const ZemvoGroupControlSyncMgr::Event &event);

    // ---- call records (its call records') ----
    void setCallInfo(const ZemvoCallRecord &record, bool notify) { m_calls.setCallInfo(record, notify); }
    void setCallInfoForCallId(const ZemvoCallRecord &record) { m_calls.setCallInfoForCallId(record); }
    ZemvoCallRecord *getCallInfo(const QString &callId) { return m_calls.getCallInfo(callId); }
    bool hasCallInfo(const QString &callId) { return m_calls.hasCallInfo(callId); }
    void removeCallInfo(const QString &callId) { m_calls.removeCallInfo(callId); }
    void clearCallInfo() { m_calls.clearCallInfo(); }
    ZemvoCallRecord *getCallInfoForVGroupID(const QString &vGroupID) { return m_calls.getCallInfoForVGroupID(vGroupID); }
    ZemvoMessage *getCallStartMessage(const QString &callId) { return m_calls.getCallStartMessage(callId); }
    static ZemvoMessage *getCallStartMessageForCallId(const QString &callId)
    {
        return ZemvoConvoDirectory::getCallStartMessageForCallId(callId);
    }
    static QMultiMap<QString, ZemvoCallRecord> collectActiveCalls() { return ZemvoConvoDirectory::collectActiveCalls(); }
    bool loadLastActiveCall() { return m_calls.loadLastActiveCall(); }
    void updateCallInfoFromMessage(ZemvoMessage *message) { m_calls.updateCallInfoFromMessage(message); }

    // ---- pinned-file vault reference (its vault's) ----
    void setFileVault(const ZemvoVaultRef &ref) { m_vault.setFileVault(ref); }
    void loadFileVaultDb() { m_vault.loadFileVaultDb(); }
    // False when the reference could not be written; it then stays dirty.
    bool saveFileVaultDb() { return m_vault.saveFileVaultDb(); }
    void clearFileVaultDb(bool removeFiles) { m_vault.clearFileVaultDb(removeFiles); }

    // The conversations changed since the last conversation backup.
    static std::atomic<bool> convoBackupNeeded;

    // Stored fields and state, in the order of the row.
    QList<ZemvoMemberKeyEntry *> memberKeyEntries;
    QMutex memberKeysLock; // guards memberKeyEntries and the entries
    QString vGroupID;
    int unreadMessages = 0;
    ZemvoUser *lastUser = nullptr;
    QList<ZemvoUser *> members;
    ZemvoRecursiveRWLock membersLock;
    qint64 lastTimestamp = 0;
    qint64 lastSortingTimestamp = 0;
    qint64 lastInboxTimestamp = 0;
    qint64 lastReadTimestamp = 0;
    qint64 lastViewTimestamp = 0;
    qint64 lastRecoverTimestamp = 0;
    qint64 statusRefreshTime = 0;
    bool needsInfo = false;
    qint32 destructTime = -1;
    qint32 bor = 0;
    QByteArray vGroupTagSec;
    bool isHidden = false;
    bool isConvoStarred = false;
    bool shouldDisplayInConvoList = true;
    QString vGroupTag;
    int convoType = OneToOne;
    ZemvoRecursiveRWLock moderatorsLock;
    QList<ZemvoUser *> moderators;
    bool masterOfRoom = false;
    QString roomPurpose;
    // Set when this device made the room or group (not stored); the
    // conversation list takes it when it first lists the room, to open it.
    std::atomic<bool> roomJustCreated{false};
    ZemvoUser *createdBy = nullptr;
    QString createdDate;
    ZemvoUser *selfUser = nullptr;
    // The earliest cleanup time of its cached messages, noCleanupTime for
    // none; seconds since the epoch.
    static constexpr qint64 noCleanupTime = std::numeric_limits<qint64>::max();
    qint64 earliestCleanupTime = noCleanupTime;
    bool fullyCached = true;
    bool controlMessagesCached = false;
    bool isActive = false;
    qint64 lastActivityTime = -1;
    qint64 oldestPersistedTimestamp = -1;
    qint64 oldestCachedTimestamp = -1;
    QString oldestCachedMsgID;
    QHash<QString, ZemvoMessage *> directCache;
    ZemvoMessageList messages;
    int guiVerificationState = 0;
    int keyVerLastMsgType = 0;
    int deleteReason = NotDeleted;
    bool deletedLocally = true;
    bool readSyncApplied = false;
    qint64 convoFlags = 0;
    int pendingNotifyKind = NotifyNone;
    ZemvoVaultRef vault;
    bool vaultDirty = false;
    int pendingRecovery = 0;
    ZemvoCallRecord currentCall;
    QMap<QString, ZemvoCallRecord> calls;
    // Set on the thread that asks for a page, cleared by the database
    // worker once the page is in.
    std::atomic<bool> cacheLoadRequested{false};
    ZemvoConvoGuard guard;
    ZemvoGroupControlSyncMgr syncMgr;

private:
    // The room name's seal site: this row, by its vGroupID.
    ZemvoSealSite tagSite() const;
    void initDefaults();
    void setConvoFlag(qint64 bit, bool on);
    void readRow(const QSqlRecord &record);
    void storeOnce();
    bool writeRow(bool isNew);
    void writeLinkedRows();

    QByteArray roomStateId;
    bool m_tagDecryptFailed = false;
    ZemvoConvoMembership m_membership{*this};
    ZemvoConvoMessageCache m_messageCache{*this};
    ZemvoConvoCalls m_calls{*this};
    ZemvoConvoVault m_vault{*this};
};

} // namespace ZemvoCore
