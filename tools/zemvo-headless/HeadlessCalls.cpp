/*
 * Lets a driver run calls by text commands: execute() passes each command to the call manager or
 * to the media adapter and answers with the outcome plus a snapshot of the call's state. The
 * manager and the adapter are joined by attach() at the first command, and again if the runtime's
 * manager has gone in between. What the manager reports on its own, such as an incoming call, goes
 * out as signalEvent. Waiting for a state does not block; a timer polls for it and gives the
 * answer later.
 */
#include "HeadlessCalls.h"

#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoAudioVideoControlMessage.h"
#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoMessage.h"
#include "ZemvoManualCallClock.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "CallParticipantsModelItem.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMetaEnum>

using ZemvoCore::ZemvoAudioVideoControlMgr;
using ZemvoCore::ZemvoRuntime;

namespace {

// The enumerator's own name, for example VV_FSM_READY. wait-call-state compares against this
// spelling exactly; a value without a name gives an empty string.
QString stateName(int state)
{
    const QMetaEnum names = QMetaEnum::fromType<ZemvoAudioVideoControlMgr::AVCallState>();
    return QString::fromLatin1(names.valueToKey(state));
}

} // namespace

namespace {

// The adapter gets a function that reads the flag anew at each call, so a later setMediaDevices()
// takes effect without rebuilding the adapter. The flag must outlive the adapter; here both are
// members of HeadlessCalls.
NPLProxyAdapter::Preferences preferences(const bool *hdVideo)
{
    NPLProxyAdapter::Preferences chosen;
    chosen.isHDVideo = [hdVideo] { return *hdVideo; };
    return chosen;
}

} // namespace

HeadlessCalls::HeadlessCalls(ZemvoCore::ZemvoManualCallClock *clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_media(preferences(&m_hdVideo))
{
    // Makes this object's tiles the current participants model, which call-tiles reads later.
    CallParticipantsModel::setCurrent(&m_tiles);
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &HeadlessCalls::pollState);
}

// This list and the branches in execute() have to agree: a name listed here without a branch there
// would be accepted and get no answer.
bool HeadlessCalls::handles(const QString &name)
{
    static const QStringList names{"call",        "answer",      "join",          "invite",          "decline",
                                   "hangup",      "call-state",  "wait-call-state", "check-calls",
                                   "advance-call-clock", "call-messages", "media-stats", "force-mute",
                                   "share-screen", "mute",        "camera",      "hold",
                                   "call-tiles",  "microphone",  "speaker"};
    return names.contains(name);
}

void HeadlessCalls::setMediaDevices(const QString &camera, const QString &microphone, const QString &speaker,
                                    bool hdVideo)
{
    // The adapter holds a pointer to this member, so setting it is enough.
    m_hdVideo = hdVideo;
    // A driver opens no sound device unless it is given one.
    m_media.selectCamera(camera);
    m_media.selectMicrophone(microphone.isEmpty() ? QStringLiteral("none") : microphone);
    m_media.selectSpeaker(speaker.isEmpty() ? QStringLiteral("none") : speaker);
}

// Done on demand and not in the constructor, because the runtime may have no manager yet. On
// failure m_mgr stays null, and the next command tries again.
bool HeadlessCalls::attach()
{
    m_mgr = ZemvoRuntime::getAudioVideoControlMgr();
    if (!m_mgr)
        return false;
    // The link goes both ways: the manager drives the media through the adapter, and the adapter
    // reports back to the manager.
    m_mgr->setSessionManager(&m_media);
    m_media.setReceiver(m_mgr);
    // The runtime deletes its manager at shutdown (the adapter then stops
    // telling it anything).
    connect(m_mgr, &QObject::destroyed, this, [this] { m_mgr = nullptr; });
    connectManagerSignals();
    return true;
}

// Called once for each manager that is attached. The connections end with the manager, so
// attaching to a new one does not double the events.
void HeadlessCalls::connectManagerSignals()
{
    // An incoming call may come without a conversation; its vGroupId is then empty.
    connect(m_mgr, &ZemvoAudioVideoControlMgr::signalIncomingCall, this,
            [this](QString status, QString, QString, ZemvoCore::ZemvoUser *, ZemvoCore::ZemvoConvo *convo,
                   bool invitation) {
                emit signalEvent(withState({{"event", "incomingCall"},
                                            {"status", status},
                                            {"vGroupId", convo ? convo->vGroupID : QString()},
                                            {"invitation", invitation}}));
            });
    // No event of its own: the value is only kept and shows up as endCallButton in the next state
    // snapshot.
    connect(m_mgr, &ZemvoAudioVideoControlMgr::signalEnableEndCallButton, this,
            [this](bool enable) { m_endCallButton = enable; });
    connect(m_mgr, &ZemvoAudioVideoControlMgr::signalNoMoreIncomingCall, this,
            [this] { emit signalEvent(withState({{"event", "noMoreIncomingCall"}})); });
    connect(m_mgr, &ZemvoAudioVideoControlMgr::signalIncomingSimultaneousReciprocalCall, this,
            [this] { emit signalEvent(withState({{"event", "reciprocalCall"}})); });
    // The signal is overloaded, so the variant with the error text has to be picked by its
    // argument type.
    connect(m_mgr, qOverload<QString>(&ZemvoAudioVideoControlMgr::signalCallEnded), this,
            [this](QString error) { emit signalEvent(withState({{"event", "callEnded"}, {"error", error}})); });
}

// Missing arguments are read with value(), which gives an empty string instead of failing, so each
// handler has to cope with an empty one. Every branch answers before it returns, except
// wait-call-state, which may answer later from the timer.
void HeadlessCalls::execute(const HeadlessCommand &command)
{
    if (!m_mgr && !attach()) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no call manager")}});
        return;
    }
    const QString &name = command.name;
    if (name == QLatin1String("call")) {
        call(command.arguments.value(0));
    } else if (name == QLatin1String("answer")) {
        answerCall();
    } else if (name == QLatin1String("join")) {
        joinCall(command.arguments.value(0));
    } else if (name == QLatin1String("invite")) {
        invite(command.arguments.value(0));
    } else if (name == QLatin1String("decline")) {
        m_mgr->declineCall();
        emit signalAnswer(withState({{"ok", true}}));
    } else if (name == QLatin1String("hangup")) {
        m_mgr->stopAVSession(false);
        emit signalAnswer(withState({{"ok", true}}));
    } else if (name == QLatin1String("call-state")) {
        emit signalAnswer(withState({{"ok", true}}));
    } else if (name == QLatin1String("check-calls")) {
        m_mgr->checkActiveCallsStatus();
        emit signalAnswer(withState({{"ok", true}}));
    } else if (name == QLatin1String("advance-call-clock")) {
        advanceClock(command.arguments.value(0).toDouble());
    } else if (name == QLatin1String("media-stats")) {
        QJsonObject answer = m_media.mediaStats();
        answer.insert("ok", true);
        emit signalAnswer(withState(answer));
    } else if (name == QLatin1String("force-mute")) {
        forceMute(command.arguments.value(0), command.arguments.value(1));
    } else if (name == QLatin1String("share-screen")) {
        shareScreen(command.arguments);
    } else if (name == QLatin1String("mute") || name == QLatin1String("camera") || name == QLatin1String("hold")) {
        switchOwnMedia(name, command.arguments.value(0));
    } else if (name == QLatin1String("microphone")) {
        // The sound devices, also of the running call.
        m_media.selectMicrophone(command.arguments.value(0));
        // Reads the selection back, so ok is false when the adapter did not take the requested
        // microphone.
        emit signalAnswer(withState({{"ok", m_media.selectedMicrophone() == command.arguments.value(0)}}));
    } else if (name == QLatin1String("speaker")) {
        m_media.selectSpeaker(command.arguments.value(0));
        emit signalAnswer(withState({{"ok", true}}));
    } else if (name == QLatin1String("call-tiles")) {
        emit signalAnswer(withState({{"ok", true}, {"tiles", tiles()}}));
    } else if (name == QLatin1String("call-messages")) {
        listCallMessages(command.arguments.value(0));
    } else if (name == QLatin1String("wait-call-state")) {
        // The seconds may have a fraction: "2.5" becomes 2500 ms. Without a second argument the
        // wait lasts 30 seconds.
        const double seconds = command.arguments.size() > 1 ? command.arguments.at(1).toDouble() : 30.0;
        waitForState(command.arguments.value(0), int(seconds * 1000));
    }
}

// Needs a known user and a conversation for the manager's current call. If both are missing, the
// answer names the user.
void HeadlessCalls::invite(const QString &userId)
{
    ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithUserID(userId);
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(m_mgr->vGroupId());
    if (!user || !convo) {
        emit signalAnswer({{"ok", false}, {"error", user ? QStringLiteral("no call runs") : QStringLiteral("no such user")}});
        return;
    }
    m_mgr->inviteUsersToCall({user}, convo);
    // Telling the hub is a separate step. Its result is reported as hubTold and does not change
    // ok, which stays true when the hub was not told.
    const bool told = m_media.sendAddToCallNotification({user});
    emit signalAnswer(withState({{"ok", true}, {"hubTold", told}}));
}

// The word is checked before the user and the user before the hub, so the error names the first
// thing that is wrong, and nothing is sent until the first two are in order.
void HeadlessCalls::forceMute(const QString &user, const QString &onOff)
{
    ZemvoCore::ZemvoUser *target = ZemvoCore::getUserWithUserID(user);
    if (onOff != QLatin1String("on") && onOff != QLatin1String("off")) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("say on or off")}});
        return;
    }
    if (!target) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no such user")}});
        return;
    }
    if (!m_media.forceMuteAudio(onOff == QLatin1String("on"), target->getUserID())) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("not in a call on the hub")}});
        return;
    }
    emit signalAnswer(withState({{"ok", true}}));
}

void HeadlessCalls::shareScreen(const QStringList &arguments)
{
    if (arguments.value(0) == QLatin1String("off")) {
        m_media.stopScreenShare();
        emit signalAnswer(withState({{"ok", true}}));
        return;
    }
    bool number = false;
    // Base 0 takes the id in the notation in which tools print it: "32" and "0x20" are the same
    // window, while a leading zero means octal, so "010" is 8. A missing argument is no number and
    // gets the error below.
    const qlonglong id = arguments.value(0).toLongLong(&number, 0);
    if (!number) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("say a screen or window id, or off")}});
        return;
    }
    // Any other word, or none, means that the id is a screen's.
    const bool window = arguments.value(1) == QLatin1String("window");
    if (!m_media.startScreenShare(int(id), window)) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("not in a call on the hub")}});
        return;
    }
    emit signalAnswer(withState({{"ok", true}}));
}

// The self user's microphone, camera and hold.
void HeadlessCalls::switchOwnMedia(const QString &name, const QString &onOff)
{
    if (onOff != QLatin1String("on") && onOff != QLatin1String("off")) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("say on or off")}});
        return;
    }
    const bool on = onOff == QLatin1String("on");
    // The words run in opposite directions: "mute on" silences the microphone, while "camera on"
    // unmutes the camera. Hold passes the flag on as it is.
    if (name == QLatin1String("mute"))
        on ? m_media.muteAudio() : m_media.unmuteAudio();
    else if (name == QLatin1String("camera"))
        on ? m_media.unmuteCamera() : m_media.muteCamera();
    else
        m_media.putCallOnHold(on);
    emit signalAnswer(withState({{"ok", true}}));
}

// A new call starts on an empty window: the hero and the self tile.
void HeadlessCalls::resetTiles()
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    m_tiles.reset(self, self ? self->getServerIDHash() : QString());
}

// Reads the model row by row through its roles, as a view would, so the answer shows what a window
// would be given and not the call's inner state.
QJsonArray HeadlessCalls::tiles() const
{
    QJsonArray list;
    for (int row = 0; row < m_tiles.rowCount(); ++row) {
        const QModelIndex index = m_tiles.index(row);
        const auto value = [&index](CallParticipantsModel::ItemRoles role) { return index.data(role); };
        list.append(QJsonObject{{"userId", value(CallParticipantsModel::userIdRole).toString()},
                                {"hero", value(CallParticipantsModel::heroWindowRole).toBool()},
                                {"frames", value(CallParticipantsModel::frameNumberRole).toInt()},
                                {"avatarView", value(CallParticipantsModel::avatarViewRole).toBool()},
                                {"audioMuted", value(CallParticipantsModel::audioMutedRole).toBool()},
                                {"onHold", value(CallParticipantsModel::onHoldRole).toBool()},
                                {"connectionStatus", value(CallParticipantsModel::connectionStatusRole).toInt()}});
    }
    return list;
}

void HeadlessCalls::endForSignOut()
{
    // Also ends a pending wait-call-state, which then gets no answer. This comes before the
    // session is stopped, so the stopping cannot be reported as the state waited for.
    m_poll.stop();
    if (m_mgr)
        m_mgr->stopAVSession(true);
}

// A user's one-to-one conversation, or a room or group by its id (a
// meeting).
void HeadlessCalls::call(const QString &userOrConversation)
{
    QString error;
    // The argument is tried as a conversation id first. Only if none has that id is it taken as a
    // user, whose one-to-one conversation is opened and then looked up by the id that came back.
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(userOrConversation);
    const QString vGroupID = convo ? userOrConversation : ZemvoRuntime::openOneToOne(userOrConversation, &error);
    if (!convo && !vGroupID.isEmpty())
        convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (!convo) {
        emit signalAnswer({{"ok", false}, {"error", error}});
        return;
    }
    // Clears the error of an earlier call, so that startError in the answer belongs to this one.
    m_mgr->setStartError(0);
    resetTiles();
    m_mgr->createCall(
        convo, {}, {}, false, QString(), [this] { emit signalEvent(withState({{"event", "callAnswered"}})); },
        [this] { emit signalEvent(withState({{"event", "callNotAnswered"}})); });
    // Here ok means only that the manager has left its ready state, not that anybody answered.
    // That comes later, as a callAnswered or callNotAnswered event.
    emit signalAnswer(withState({{"ok", m_mgr->state() != ZemvoAudioVideoControlMgr::VV_FSM_READY},
                                 {"vGroupId", vGroupID}}));
}

void HeadlessCalls::answerCall()
{
    bool failed = false;
    resetTiles();
    m_mgr->joinIncomingCall({}, QString(), nullptr, [&failed] { failed = true; });
    emit signalAnswer(withState({{"ok", !failed}}));
}

// From the conversation's record of the call, as the window joins a
// running meeting.
void HeadlessCalls::joinCall(const QString &vGroupID)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (!convo || !convo->currentCall.active) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no call runs there")}});
        return;
    }
    // A copy, so that the join works with one consistent set of values even if the conversation's
    // record changes while it runs.
    const ZemvoCallRecord call = convo->currentCall;
    bool failed = false;
    resetTiles();
    m_mgr->joinCall(call.callId, call.callKey, call.hostIP, call.hostIPv6, QString(), vGroupID, call.startedBy,
                    call.startMsgId, call.participants, {}, nullptr, [&failed] { failed = true; });
    emit signalAnswer(withState({{"ok", !failed}}));
}

void HeadlessCalls::advanceClock(double seconds)
{
    // Without a manual clock there is nothing to move, and the command is refused.
    if (!m_clock) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("the call clock is the process clock")}});
        return;
    }
    // The clock counts in milliseconds: 1.5 seconds advance it by 1500, and anything below a
    // millisecond is cut off.
    m_clock->advance(qint64(seconds * 1000));
    emit signalAnswer(withState({{"ok", true}}));
}

// The conversation's call messages as the window would show them (kind,
// call, duration), and whether it shows a call running. A message the
// commit worker is still applying is not listed: a call's summary sits in
// the conversation's list for a moment before it rewrites the call's start
// and goes, and the window is told of a message only once that is done.
void HeadlessCalls::listCallMessages(const QString &vGroupID)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (!convo) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no such conversation")}});
        return;
    }
    QJsonArray messages;
    ZemvoRuntime::visitMessages(vGroupID, [&messages](ZemvoCore::ZemvoMessage *message) {
        // Three conditions must hold: a call type, notified, and not deleted. Hidden messages pass
        // and are marked as hidden in their entry.
        if (!ZemvoBodyContent::isCallType(message->type) || !message->isNotify() || message->isDeleted())
            return;
        const auto signal = ZemvoCore::ZemvoAudioVideoControlMessage::createFromMessageBody(message->getBody());
        QJsonObject entry{{"msgId", message->msgID}, {"body", message->bodyText}, {"hidden", message->isHidden}};
        // A body that yields no control message still gets an entry, only without kind, callId and
        // duration.
        if (signal) {
            entry.insert("kind", signal->kind);
            entry.insert("callId", signal->callId);
            entry.insert("duration", double(signal->callDuration));
        }
        messages.append(entry);
    });
    // Answered without the state snapshot: callActive and currentCallId come from the
    // conversation's own record, which need not belong to the call that the manager is handling.
    emit signalAnswer({{"ok", true}, {"messages", messages}, {"callActive", convo->currentCall.active},
                       {"currentCallId", convo->currentCall.callId}});
}

// There is room for one wait: a second one replaces the wanted state and the deadline of the
// first, and one answer goes out.
void HeadlessCalls::waitForState(const QString &state, int timeoutMs)
{
    m_wantedState = state;
    m_deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    // The timer is started before the first look because pollState() stops it once the wait is
    // over. In the other order, a state already reached would be answered at once and then again
    // by the timer.
    m_poll.start();
    pollState();
}

void HeadlessCalls::pollState()
{
    const bool reached = m_mgr && stateName(m_mgr->state()) == m_wantedState;
    // Goes on waiting only while there is a manager and time is left. If the manager has gone, or
    // the deadline has passed, the wait ends with ok false; a time-out of 0 therefore means a
    // single look.
    if (!reached && m_mgr && QDateTime::currentMSecsSinceEpoch() < m_deadline)
        return;
    m_poll.stop();
    emit signalAnswer(withState({{"ok", reached}}));
}

QJsonObject HeadlessCalls::state() const
{
    // Before the first attach, or once the manager is gone, the snapshot is just an empty state
    // name; the other keys are absent, not zero.
    if (!m_mgr)
        return {{"state", QString()}};
    return {{"state", stateName(m_mgr->state())},
            {"callId", m_mgr->callId()},
            {"startMsgId", m_mgr->startMsgId()},
            {"isHost", m_mgr->isHost()},
            {"participantsJoined", m_mgr->numParticipantsJoined()},
            {"startError", m_mgr->startError()},
            {"mediaStarts", m_media.startCount()},
            {"mediaRunning", m_media.isRunning()},
            {"onHub", m_media.joinedHub()},
            {"screenSharer", const_cast<NPLProxyAdapter &>(m_media).screenSharer()},
            {"members", const_cast<NPLProxyAdapter &>(m_media).members()},
            {"reconnecting", m_media.reconnecting()},
            {"cameraMuted", m_media.cameraMuted()},
            {"endCallButton", m_endCallButton}};
}

// The snapshot is laid over the outcome, so for a key in both the state's value wins. Keys such as
// ok, error, event and vGroupId do not occur in the snapshot and are kept. A new key in state()
// must not reuse one of these names.
QJsonObject HeadlessCalls::withState(QJsonObject outcome) const
{
    const QJsonObject current = state();
    for (auto it = current.constBegin(); it != current.constEnd(); ++it)
        outcome.insert(it.key(), it.value());
    return outcome;
}
