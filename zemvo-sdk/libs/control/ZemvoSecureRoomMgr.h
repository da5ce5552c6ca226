#pragma once

#include "ZemvoControlMessage.h"
#include "ZemvoGroupControlCreateSecureRoom.h"
#include "ZemvoMsgSubscriber.h"
#include "ZemvoRoomExit.h"
#include "ZemvoRoomMembership.h"
#include "ZemvoSyncMsgEvent.h"
#include "ZemvoTombstoneList.h"

#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace ZemvoCore {

class ZemvoConvo;
class ZemvoGroupControlChangeMembers;
class ZemvoGroupControlChangeRoomConfiguration;
class ZemvoGroupControlModifyPrivateProperty;
class ZemvoGroupControlSyncRecoveryRsp;
class ZemvoMessage;
class ZemvoOutbox;
class ZemvoUser;

// The message subscriber that owns rooms ("S…") and groups ("G…"): it
// applies their control messages as they are committed (commit thread) and
// when the push channel confirms the user's own (push-channel thread),
// answers or queues room state requests from other devices, asks for a
// room's state when it has none, and keeps the tombstones of rooms left or
// deleted here. Created by the runtime on the GUI thread; its slots run
// there. The one-to-one manager hands it the groups the window deletes.
class ZemvoSecureRoomMgr : public ZemvoMsgSubscriber, public ZemvoRoomExit, public ZemvoRoomMembership
{
    Q_OBJECT
public:
    // Request arguments of its sends.
    enum RoomArgument {
        ArgDisplayText = 4,
        ArgAddedHashes = 5,
        ArgDeletedHashes = 6,
        ArgChangeFlags = 7,
        ArgMemberUserIDs = 8,
        ArgModerators = 9,
        ArgTtl = 10,
        ArgTitle = 11,
        ArgDescription = 12,
        ArgRoomFunction = 16,
        ArgBor = 18,
        ArgNotifyMe = 19,
        ArgFileVault = 37,
        ArgPinned = 39,
        // The members a member edit put in the local list at its start,
        // taken out again when the edit fails.
        ArgLocallyAdded = 41,
    };
    // Bits of an edit's room function.
    enum RoomFunction { EditSettings = 1, EditMembers = 2 };
    // Operations reportRoomError names.
    enum RoomOperation { OpEditSettings = 1, OpEditMembers = 2, OpCreate = 4, OpDelete = 8, OpLeave = 16 };
    // Member sync results.
    enum SyncResult { SyncNormal = 0, SyncSelfRemoved = 1, SyncBlockedAddedSelf = 2 };
    // Download modes this manager compares or passes on.
    enum DownloadMode { ModeStateOnly = 9, ModeFetchControl = 11 };

    // clock: milliseconds since the epoch for the tombstone rows (the
    // system clock unless given); tests pass their own.
    explicit ZemvoSecureRoomMgr(ZemvoTombstoneList::Clock clock = {}, QObject *parent = nullptr);
    ~ZemvoSecureRoomMgr() override;

    void connectServices() override;
    bool handlesMessageType(int convoKind, int messageType, bool selfSentCopy) override;
    bool processControlMessage(ZemvoMessage *message) override;
    // The user's own room or group control message the push channel
    // confirmed (connected to its signalControlMessageConfirmed); a
    // one-to-one conversation's is left alone.
    bool processSentControlMessage(ZemvoMessage *message);

    // ---- groups the one-to-one manager hands over ----
    void leaveRoomStart(const QString &vGroupID) override;
    void deleteRoomStart(const QString &vGroupID) override;

    static QString controlDisplayText(ZemvoUser *sender, ZemvoControlMessage *message);
    void reportRoomError(int operation, bool isRoom, int apiCode, int status, const QString &text);

    // ---- tombstones ----
    void addConvoToTombstone(const QString &vGroupID);
    bool isTombstoned(const QString &vGroupID) const;
    void removeConvoFromTombstone(const QString &vGroupID);
    const ZemvoTombstoneList &tombstones() const { return m_tombstones; }
    // Sign-in reads the stored tombstones; sign-out forgets them.
    bool loadTombstones();
    // Forgets the tombstones and the rooms asked for (sign-out).
    void clearTombstones();

    // ---- shared by the handlers and the outbound operations ----
    void applyRoomSettings(ZemvoConvo *convo, const QStringList &moderatorHashes,
                           const QList<std::shared_ptr<RoomMemberEntry>> &members, int ttl, const QString &title,
                           const QString &description, bool announce, int bor, bool notifyMe);
    bool addRoomMembers(ZemvoConvo *convo, ZemvoUser *sender, const QStringList &hashes);
    bool applyMemberEntries(ZemvoConvo *convo, const QList<std::shared_ptr<RoomMemberEntry>> &entries);
    int syncRoomMembers(ZemvoConvo *convo, ZemvoUser *sender, const QList<std::shared_ptr<RoomMemberEntry>> &entries,
                        const QStringList &added, const QStringList &deleted, bool isLocal);
    void startConvoBackup();

    // ---- received room changes ----
    void onRecvCreateSecureRoom(ZemvoUser *sender, const QString &vGroupID, ZemvoGroupControlCreateSecureRoom *message,
                                std::shared_ptr<SyncMsgEvent> event);
    void onRecvEditSecureRoomConfig(ZemvoUser *sender, const QString &vGroupID,
                                    ZemvoGroupControlChangeRoomConfiguration *message,
                                    std::shared_ptr<SyncMsgEvent> event);
    void onRecvEditSecureRoomMembers(ZemvoUser *sender, const QString &vGroupID,
                                     ZemvoGroupControlChangeMembers *message, std::shared_ptr<SyncMsgEvent> event);
    void onRecvLeaveSecureRoom(const QString &vGroupID, const QString &leaverUserID,
                               std::shared_ptr<SyncMsgEvent> event);
    void onRecvDeleteSecureRoom(const QString &vGroupID, bool isLocal);
    void onRecvModifyPrivateProperty(ZemvoUser *sender, const QString &vGroupID,
                                     ZemvoGroupControlModifyPrivateProperty *message);

    // ---- room state recovery ----
    void sendRoomRecoveryRequest(ZemvoConvo *convo, const QString &reference);
    // The commit's request for a room whose state is missing: one per room
    // while it stays unsynced in this sign-in, however many of its
    // messages arrive meanwhile.
    void requestRecoveryOnce(ZemvoConvo *convo);
    void sendRoomRecoveryResponse(ZemvoConvo *convo, const QString &toUserID, const QString &toAppID);
    bool onRecvRecoveryResponse(const QString &vGroupID, ZemvoUser *from, ZemvoGroupControlSyncRecoveryRsp *response);
    void setQueueRecoveryRequests();
    bool isQueueingRecoveryRequests() const;
    int queuedRecoveryRequestCount() const;

    // Member changes in a moderated room: a member edit with the user's
    // server ID hash added (marked a re-add after verification) or deleted.
    void reAddVerifiedMember(const QString &vGroupID, const QString &serverIDHash,
                             const QStringList &moderators) override;
    void removeModeratedMember(const QString &vGroupID, const QString &serverIDHash) override;

public slots:
    QString createSecureRoomConvoStart(QString members, QString moderators, int ttl, QString roomTitle,
                                       QString roomDescription, int bor, bool isRoom = true, bool notifyMe = false);
    void createSecureRoomStart(ZemvoCore::ZemvoConvo *convo, QStringList moderators, int destructionTime,
                               QString roomTitle, QString roomDescription, int burnOnRead);
    void createSecureRoomDone(ZemvoSendContext *context);
    bool editSecureRoomStart(int roomFunction, QString vgroupID, QString addUsersHash, QString delUsersHash,
                             int destructionTime, QString roomTitle, QString roomDescription,
                             QStringList moderatorHashes, int burnOnRead, bool notifyMe, bool verificationReAdd,
                             ZemvoCore::FileVaultInfo fvi);
    void editSecureRoomDone(ZemvoSendContext *context);
    void editSecureRoomConfigStart(QString vgroupID, int destructionTime, QString roomTitle, QString roomDescription,
                                   QStringList moderatorHashes, int burnOnRead, bool notifyMe,
                                   ZemvoCore::FileVaultInfo fvi);
    void editSecureRoomConfigDone(ZemvoSendContext *context);
    void modifyPrivatePropertiesStart(QString vgroupID, bool pinned);
    void modifyPrivatePropertiesDone(ZemvoSendContext *context);
    void leaveSecureRoomStart(QString vgroupID);
    void leaveSecureRoomDone(ZemvoSendContext *context);
    void deleteSecureRoomStart(QString vGroupID);
    void deleteSecureRoomStart(ZemvoCore::ZemvoConvo *convo);
    void deleteSecureRoomDone(ZemvoSendContext *context);
    void enableQueuedRecoveryRequests();
    void processQueuedRecoveryRequests();
    bool fetchControlMessage(QString vGroupID, QString msgID, QByteArray msgKey, QString senderUserID,
                             QString senderAppID, int msgType, int ctlMsgType, long msgTimestamp);

signals:
    void signalRoomCreated(QString vGroupID);
    void signalExistingConvoChanged(ZemvoCore::ZemvoConvo *convo, QStringList userIds, bool isLocal);
    void signalStateKeyMismatch(bool isLocalOperation);

private:
    using Event = std::shared_ptr<SyncMsgEvent>;
    using RequestKey = QPair<QString, QString>; // (vGroupID, requesting app ID)

    // ---- creation and edits ----
    // The create message for the room, written; empty when it is not
    // valid. text: what the sender sees.
    QByteArray createRoomBody(ZemvoConvo *convo, const QStringList &moderators, int ttl, const QString &title,
                              const QString &description, int bor, QString *text);
    bool sendCreateRoom(ZemvoConvo *convo, const QByteArray &body, const QString &text);
    // Takes a room this client made and never announced out again.
    void discardNewRoom(ZemvoConvo *convo);
    // The member entries of a change: the members with their room keys (or
    // their own keys, then kept for the room; or left out when
    // keyedOnly), then the self user with the session's key.
    QList<std::shared_ptr<RoomMemberEntry>> roomMemberEntries(ZemvoConvo *convo, bool keyedOnly);
    static std::shared_ptr<RoomMemberEntry> selfMemberEntry();
    // What the user is told when a member's signing key changed.
    static QString verificationFailedText(ZemvoUser *user);
    void rollBackAddedMembers(const QString &vgroupID, const QStringList &hashes);
    // Applies one's own sent change as the server took it; the copy the
    // push channel confirms later is then known.
    void applyOwnSentChange(ZemvoSendContext *context, int kind);
    static bool createOrEditSucceeded(ZemvoSendContext *context);
    // A state event of one's own sent message, named as its copies are.
    static std::shared_ptr<SyncMsgEvent> ownSentEvent(ZemvoMessage *message, const QByteArray &idStateKey, int kind);

    void applyReceived(ZemvoMessage *message, ZemvoControlMessage *control, ZemvoUser *sender);
    void applySent(ZemvoMessage *message, ZemvoControlMessage *control);
    void queueOrAnswerRecoveryRequest(const QString &vGroupID, ZemvoUser *sender, const QString &appID);
    void storeDisplayText(ZemvoMessage *message, ZemvoControlMessage *control, ZemvoUser *sender, bool onItself);
    void applyFullRoomState(ZemvoConvo *convo, ZemvoGroupControlCreateSecureRoom *message, bool vaultAlways);
    bool applySettingsDelta(ZemvoConvo *convo, ZemvoUser *sender, ZemvoGroupControlChangeRoomConfiguration *message);
    static void applyVault(ZemvoConvo *convo, const FileVaultInfo &info);
    void leaveBlockedRoom(const QString &vGroupID);
    void setModeratorsFromHashes(ZemvoConvo *convo, const QStringList &hashes);
    void removeMember(ZemvoConvo *convo, ZemvoUser *user);
    void refreshGuard(ZemvoConvo *convo);
    void deleteConversation(ZemvoConvo *convo, int reason, bool isLocal);
    // Whether a recovery response may be taken for the room: from one of
    // the user's own devices or a current member's.
    bool mayAnswerForRoom(ZemvoConvo *convo, ZemvoUser *from) const;
    // Sends the context; `done` (or, without one, finishUnwatchedSend) gets
    // its completion. A refused context is released here.
    bool send(ZemvoSendContext *context, void (ZemvoSecureRoomMgr::*done)(ZemvoSendContext *));
    void finishUnwatchedSend(ZemvoSendContext *context);
    void releaseUnlistedOutbox(ZemvoSendContext *context);
    void releaseUnlistedOutboxWith(ZemvoSendContext *context, ZemvoOutbox *outbox);

    // One sent room change is applied at a time: its send's completion
    // (GUI thread) and the push channel's confirmation (channel thread)
    // may meet, and each checks the room's state before it applies. Taken
    // first, before any lock of the rooms or the store; recursive, as the
    // completion applies through applySent.
    std::recursive_mutex m_sentChangeLock;
    mutable QMutex m_recoveryLock;
    QSet<QString> m_recoveryAsked; // under m_recoveryLock
    QMap<RequestKey, QString> m_queuedRecoveryRequests;
    bool m_queueRecoveryRequests = true;
    ZemvoTombstoneList m_tombstones;
};

} // namespace ZemvoCore
