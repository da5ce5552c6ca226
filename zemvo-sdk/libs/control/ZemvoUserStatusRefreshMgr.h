#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class ZemvoGetUserStatusContext;
class ZemvoUserStatusResponse;
class ZemvoUserValidateUpdate;

namespace ZemvoCore {
class ZemvoApp;
class ZemvoComposeCtx;
class ZemvoConvo;
class ZemvoRoomMembership;
class ZemvoUser;
}

// Keeps what the client knows of other users current: queues status
// requests on the task service, writes the answers into the user rows,
// notices signing-key changes, and keeps the user actions a room's
// moderator is asked to take (users who became inactive, users whose key
// changed). Lives on the GUI thread; the request slots may be called from
// any thread (they only create and queue a request), and the answers are
// applied on the task worker. The pending lists are guarded by one mutex;
// signals are emitted outside it.
class ZemvoUserStatusRefreshMgr : public QObject
{
    Q_OBJECT
public:
    enum ActionType { UserInactive = 0, UserUnverified = 1 };

    ZemvoUserStatusRefreshMgr();
    ~ZemvoUserStatusRefreshMgr() override;

    // Queues a request for the conversation's members whose check is due,
    // when the conversation's own check is due; otherwise (or when nobody is
    // due) tells of the actions pending in it.
    void checkConvoUsers(const QString &vGroupID);
    // Applies a completed status request (task worker). Only a request that
    // succeeded changes anything; the responses kept become this manager's.
    void processUserStatusResponse(ZemvoGetUserStatusContext *context);

    bool hasPendingUserActions(ZemvoCore::ZemvoConvo *convo);
    bool hasPendingActionForUser(ZemvoCore::ZemvoUser *user);
    bool hasUnverifiedAction(ZemvoCore::ZemvoUser *user);
    // The actions of one type whose user is a member of the conversation
    // (all of them without one); empty for an unknown type.
    QList<ZemvoUserStatusResponse *> responsesInConvo(ZemvoCore::ZemvoConvo *convo, int actionType);
    // Takes the user's entry out of every list; the caller owns it.
    ZemvoUserStatusResponse *removeUserResponse(ZemvoCore::ZemvoUser *user);
    static void markResponseUserInactive(ZemvoUserStatusResponse *response);
    void addUnverifiedPendingAction(ZemvoCore::ZemvoUser *user);
    // Takes the user out of every room moderated here (the moderator's
    // remove action on a pending user); nothing without the room manager.
    void removeUserFromSecureRooms(ZemvoCore::ZemvoUser *user);
    // Releases every response (logout).
    void clearResponses();
    // Pending actions are kept for rooms the secure room manager looks
    // after; while there is none (the default) no action is kept.
    void setSecureRoomManagerPresent(bool present) { m_secureRoomManager = present; }
    // Who changes a room's members (the secure room manager).
    void setRoomMembership(ZemvoCore::ZemvoRoomMembership *rooms) { m_rooms = rooms; }

signals:
    void signalUsersActionsPending(ZemvoCore::ZemvoConvo *convo);
    void signalUserKeyChanged(ZemvoCore::ZemvoUser *user);
    void signalInitialLoginUserStatusRefreshComplete();

public slots:
    void slotSingleUserStatusRefreshRequest(ZemvoCore::ZemvoUser *user, bool forceKeyUpdate);
    void slotSingleUserStatusRefreshRequest(ZemvoCore::ZemvoUser *user);
    void slotSingleUserIdStatusRefreshRequest(QString userId);
    // Resets every room or group entry of the user's member key that is
    // not correctKey, so the room asks for the key again.
    void clearIncorrectTransitiveKeysForUser(ZemvoCore::ZemvoUser *user, QByteArray correctKey);
    // A validation of a room's members (argument 1: the room's vGroupID),
    // tried as the room's send would take it; releases the context.
    void slotProcessValidationResponse(ZemvoUserValidateUpdate *context);

private:
    // One validated member of the room: its verified devices go to the
    // trial compose; a moderated room's member that none can take fails.
    void tryValidatedMember(ZemvoCore::ZemvoComposeCtx &trial, ZemvoCore::ZemvoConvo *room, ZemvoCore::ZemvoUser *user,
                            const QList<ZemvoCore::ZemvoApp *> &devices);
    void resetCurrentKeyInModeratedRooms(ZemvoCore::ZemvoUser *user);
    // The callers below hold m_lock.
    bool retainResponseLocked(ZemvoUserStatusResponse *response);
    void addResponseLocked(ZemvoUserStatusResponse *response);
    ZemvoUserStatusResponse *takeLocked(ZemvoCore::ZemvoUser *user);
    ZemvoUserStatusResponse *entryLocked(const QList<ZemvoUserStatusResponse *> &list,
                                         ZemvoCore::ZemvoUser *user) const;
    // Applies one answer about a user other than the signed-in one; true
    // when its security level changed.
    bool applyToOtherUser(ZemvoUserStatusResponse *response, bool notifyConvos);
    void applyKeyChange(ZemvoCore::ZemvoUser *user, const QByteArray &key);
    bool isMemberOfModeratedRoom(ZemvoCore::ZemvoUser *user) const;

    std::atomic<bool> m_secureRoomManager{false};
    ZemvoCore::ZemvoRoomMembership *m_rooms = nullptr;
    QMutex m_lock;
    QList<ZemvoUserStatusResponse *> m_responses;         // owned, one per user
    QList<ZemvoUserStatusResponse *> m_inactiveActions;   // subset of m_responses
    QList<ZemvoUserStatusResponse *> m_unverifiedActions; // subset of m_responses
};
