#pragma once

#include "ZemvoBodyContent.h"
#include "ZemvoMsgSubscriber.h"

#include <QByteArray>

#include <functional>

class ZemvoRequestContext;
class ZemvoUserValidateSearch;
class ZemvoVerificationDataGetContext;
struct ZemvoKeyVerifyInfo;

namespace ZemvoCore {

class ZemvoRoomMembership;

// Identity verification between the signed-in user and the other member of
// a one-to-one conversation. Sends and applies key-verification messages
// (type 3000, from the other user or from the user's own other devices),
// keeps the conversation's verification state and the kind of the last
// message received, sets the other user's verification status, fetches the
// other user's verification video when a request or an acceptance carries
// its key, and re-adds a verified user to the rooms the signed-in user
// moderates wherever the room's key of that user is out of date.
//
// Lives on the GUI thread; received messages reach it on the commit worker,
// completions of its sends and fetches through queued connections.
class ZemvoKeyVerificationMgr : public ZemvoMsgSubscriber
{
    Q_OBJECT
public:
    // Request arguments.
    enum Argument { ArgVGroupID = 1, ArgDisplayText = 4 };
    // The conversation's guiVerificationState.
    enum State {
        StateNone = 0,
        StateRequested = 1,
        StateReady = 3,
        StateVerified = 4,
        StateDeclined = 5,
        StateFailed = 6,
        keyVerStateGetUserInfo = 7
    };
    static constexpr int messageType = ZemvoBodyContent::MsgType_KeyVerification;

    explicit ZemvoKeyVerificationMgr(QObject *parent = nullptr);
    ~ZemvoKeyVerificationMgr() override;

    bool handlesMessageType(int convoKind, int messageType, bool selfSentCopy) override;
    bool processControlMessage(ZemvoMessage *message) override;

    bool keyVerificationRequest(ZemvoConvo *convo);
    bool keyVerificationApprove(ZemvoConvo *convo);
    bool keyVerificationNotNow(ZemvoConvo *convo, bool manuallyUnverified);
    bool sendKeyVerificationMessage(int type, ZemvoConvo *convo, QByteArray verifiedKey, bool manuallyUnverified);
    void readdUserToRooms(ZemvoUser *user);
    static void setKeyVerState(ZemvoConvo *convo, int state);

    // Who re-adds a member to a room (the secure room manager); none: no
    // room is touched.
    void setRoomMembership(ZemvoRoomMembership *rooms) { m_rooms = rooms; }
    // Where the fetches and validations go: the task service unless a test
    // hands them elsewhere. False: nobody took the request.
    using RequestQueue = std::function<bool(ZemvoRequestContext *request)>;
    void setRequestQueue(RequestQueue queue) { m_queue = std::move(queue); }
    // The active session's verification data key and hash; tests replace it.
    using OwnInfo = std::function<bool(QByteArray *key, QString *hash)>;
    void setOwnInfo(OwnInfo info) { m_ownInfo = std::move(info); }

signals:
    void signalRequestCompleted();

public slots:
    void keyVerificationDone(ZemvoSendContext *context);
    void slotUserValidationDone(ZemvoUserValidateSearch *context);
    void slotVideoUploadDone(ZemvoVerificationDataGetContext *c);
    void slotUpdateUserValidityDone(ZemvoUserValidateSearch *context);

private:
    bool recKeyVerificationMessagef(ZemvoMessage *message);
    bool recOwnKeyVerificationMessage(ZemvoMessage *message);
    void applyOwnMessage(ZemvoMessage *message, ZemvoConvo *convo, const ZemvoKeyVerifyInfo &info);
    bool startDataFetch(ZemvoConvo *convo, ZemvoUser *other, const QByteArray &key);
    void startValidityCheck(ZemvoUser *user);
    bool queue(ZemvoRequestContext *request, bool autoDelete);
    static ZemvoConvo *conversationOf(ZemvoMessage *message);
    static ZemvoUser *onlyMember(ZemvoConvo *convo);

    ZemvoRoomMembership *m_rooms = nullptr;
    RequestQueue m_queue;
    OwnInfo m_ownInfo;
};

} // namespace ZemvoCore
