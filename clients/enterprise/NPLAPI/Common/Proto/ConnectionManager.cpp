/*
 * Runs a call session over its hub connection. start opens the media keys and connects,
 * onConnected asks to join, and the hub's acceptance sets m_joined, which sendMessage requires,
 * and starts the media. Hub messages update the member state under m_mutex and go on to the
 * participants feed and, as queued calls, to the receiver. A close for a network change starts a
 * thread that connects again while the session is kept. Teardown keeps one order: m_stopping is
 * set, the reconnector is joined, then media and network are closed.
 */
#include "ConnectionManager.h"

#include "PopcornNetworkImpl.h"
#include "protocol.pb.h"

#include <npl/NplFrame.h>

#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <algorithm>

Q_LOGGING_CATEGORY(lcConnectionManager, "zemvo.calling.hub")

namespace {

// How often, and how far apart, a connection closed for a network change
// is opened again before the call counts as dropped.
constexpr int kReconnectAttempts = 5;
// Waited before every attempt but the first: five failing attempts include four pauses, so at
// least four seconds pass unless the call is stopped.
constexpr std::chrono::milliseconds kReconnectPause{1000};
// For a direction the report leaves out: it counts as well connected and does not drag the
// member's level down.
constexpr int kNoBars = 4;

int bars(bool set, Proto::UserConnectionStatus::Capacity capacity)
{
    return set ? int(capacity) : kNoBars;
}

// The bars are present in every record; latency, jitter and drops are added only when both
// directions were reported, so readers must expect them to be missing.
QJsonObject linkRecord(const Proto::UserConnectionStatus &user)
{
    QJsonObject record{{"userId", QString::fromStdString(user.userid())},
                       {"up_bars", bars(user.has_upbars(), user.upbars())},
                       {"down_bars", bars(user.has_downbars(), user.downbars())}};
    if (user.has_upstatus() && user.has_downstatus()) {
        const auto &up = user.upstatus();
        const auto &down = user.downstatus();
        record.insert("up_lat", int(up.maxlatency()));
        record.insert("up_jit", int(up.jitter()));
        // The count comes in tenths: 25 is recorded as 2.5.
        record.insert("up_drops", double(up.netwdrops()) / 10);
        record.insert("down_lat", int(down.maxlatency()));
        record.insert("down_jit", int(down.jitter()));
        record.insert("down_drops", double(down.netwdrops()) / 10);
    }
    return record;
}

} // namespace

ConnectionManager::ConnectionManager(PopcornNetworkSettings settings) : m_settings(std::move(settings)) {}

ConnectionManager::~ConnectionManager()
{
    // Receiver and listener go first, so the teardown below reports to nobody. Unlike stop, the
    // destructor sends the hub no end of the call.
    setReceiver(nullptr);
    setReconnectingListener(nullptr);
    m_stopping = true;
    joinReconnector();
    closeNetwork();
}

// Null ends the reports. They are posted under the same lock, so once this returns nothing new is
// posted to the former receiver; calls already queued to it still run.
void ConnectionManager::setReceiver(QObject *receiver)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receiver = receiver;
}

// The listener is called with m_mutex held, on whichever thread changes the state. It must not
// call back into methods that take that lock, such as members or setMicrophoneMuted.
void ConnectionManager::setReconnectingListener(std::function<void(bool)> listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reconnectingListener = std::move(listener);
}

// True means that the hub was reached, not that it accepted the call: that arrives later in
// onAccepted, and a refusal is reported as an ended call.
bool ConnectionManager::start(const Session &session, const std::string &trustedCertificates)
{
    // An earlier session is taken down first, without a message to the hub. With m_stopping set,
    // the close of its connection is neither reported nor answered with a reconnection.
    m_stopping = true;
    joinReconnector();
    closeNetwork();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callId = session.callId;
        m_selfId = session.selfId;
        m_selfName = session.selfName;
        m_screenSharer.clear();
        m_members.clear();
        m_connectionStatus.clear();
        m_pendingShare.reset();
        m_sharing = false;
    }
    m_joined = false;
    // Cleared only now that the old receive thread and reconnector are gone; earlier, they could
    // take the new session for their own.
    m_stopping = false;
    m_callEndedByHub = false;
    m_mutedByHost = false;
    m_mutedBySelf = session.microphoneMuted;
    m_cameraMutedBySelf = session.cameraMuted;
    m_onHold = false;
    m_videoSize = session.highDefinition ? 720 : 360;
    m_address = session.address;
    // Copied, so that the certificates of this session do not stay in m_settings for the next one.
    PopcornNetworkSettings settings = m_settings;
    settings.trustedCertificates = trustedCertificates;
    m_network = std::make_unique<PopcornNetworkImpl>(std::move(settings));
    // A plain pointer beside the owner: closeNetwork empties m_network before the layer is
    // destroyed, and callbacks still running then go on using m_sender.
    m_sender = m_network.get();
    m_media.setDevices(session.devices);
    // Must come before connect. The acceptance can arrive on the receive thread while start is
    // still running, and the media publish only after they were opened.
    if (!m_media.open(session.callKey, session.callId, session.selfId)) {
        qCWarning(lcConnectionManager) << "the call has no usable media key; it is not joined";
        stop();
        return false;
    }
    // A hub that cannot be reached refuses the start; one that drops the
    // call later reports itself on the layer's thread.
    if (!m_network->connect(m_address, this)) {
        qCInfo(lcConnectionManager) << "the call's hub cannot be reached";
        stop();
        return false;
    }
    return true;
}

// The flags are atomics read one after the other, so they need no lock but are not a snapshot of a
// single moment.
QJsonObject ConnectionManager::mediaStats()
{
    QJsonObject stats = m_media.stats();
    stats.insert("mutedByHost", m_mutedByHost.load());
    stats.insert("onHold", m_onHold.load());
    stats.insert("reconnecting", m_reconnecting.load());
    return stats;
}

std::vector<ConnectionManager::Member> ConnectionManager::members()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Member> list;
    for (const auto &entry : m_members)
        list.push_back(entry.second);
    return list;
}

// The records of the latest report. They outlive a stop and are cleared by the next start.
QJsonArray ConnectionManager::connectionStatus()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray records;
    for (const auto &entry : m_connectionStatus)
        records.append(entry.second);
    return records;
}

// False until the hub has accepted the call and again after a close. The join request therefore
// goes to the layer directly, since it is sent before m_joined can be set.
bool ConnectionManager::sendMessage(uint16_t type, const std::string &payload)
{
    return m_joined && m_sender && m_sender->send(m_address, 0, type, payload);
}

// Nothing changes locally: the member's mute shows once the hub reports it in a user status. True
// only says that the command was handed to the layer.
bool ConnectionManager::forceMute(const std::string &serverIdHash, bool mute)
{
    Proto::HostCommand command;
    command.set_userid(serverIdHash);
    command.set_command(mute ? Proto::MUTE_AUDIO : Proto::UNMUTE_AUDIO);
    return sendMessage(Proto::HOST_COMMAND, command.SerializePartialAsString());
}

// Ending the session tells the hub first (unless the hub ended the call),
// and ends the connection-status reports.
void ConnectionManager::stop(bool endSession)
{
    // The farewell comes before m_joined is cleared, as sendMessage refuses everything afterwards.
    if (m_joined) {
        subscribeConnectionStatus(false);
        if (endSession && !m_callEndedByHub)
            sendMessage(Proto::END_CALL, Proto::EndCall().SerializePartialAsString());
    }
    m_stopping = true;
    m_joined = false;
    // The reconnector uses the layer through m_sender, so it has to be finished before
    // closeNetwork deletes it.
    joinReconnector();
    setReconnecting(false);
    closeNetwork();
}

void ConnectionManager::setMicrophoneMuted(bool muted)
{
    m_mutedBySelf = muted;
    applyMicrophone();
    // The window is shown the user's own mute only; a mute by the host or a hold pauses the sound
    // without changing this.
    m_feed.setSelfAudioMuted(muted);
}

bool ConnectionManager::switchMicrophone(const std::string &name)
{
    // Opened paused, so the new microphone sends nothing before the mutes and the hold are applied
    // to it.
    const bool opened = m_media.switchMicrophone(name, true);
    applyMicrophone(); // as muted as before
    return opened;
}

void ConnectionManager::switchSpeaker(const std::string &name)
{
    m_media.switchSpeaker(name);
}

void ConnectionManager::setCameraMuted(bool muted)
{
    m_cameraMutedBySelf = muted;
    applyCamera();
}

// The hold is kept apart from the mutes, so lifting it restores them: a camera muted before the
// hold stays muted after it. Returns false when the hub could not be told; the hold still applies
// here, and onAccepted announces it on joining.
bool ConnectionManager::setOnHold(bool onHold)
{
    m_onHold = onHold;
    applyMicrophone();
    applyCamera();
    Proto::UserOnHold hold;
    hold.set_onhold(onHold);
    return sendMessage(Proto::USER_ON_HOLD, hold.SerializePartialAsString());
}

// One at a time, so the last change of either mute is the one applied.
void ConnectionManager::applyMicrophone()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each of the three reasons is enough: a user who unmutes stays silent while the host's mute
    // or a hold lasts.
    m_media.setMicrophonePaused(m_mutedBySelf || m_mutedByHost || m_onHold);
}

void ConnectionManager::applyCamera()
{
    const bool muted = m_cameraMutedBySelf || m_onHold;
    m_media.setCameraMuted(muted);
    // On hold the self tile also falls back to the avatar, even if the user never muted the
    // camera.
    m_feed.setSelfVideoOn(!muted);
}

void ConnectionManager::subscribeConnectionStatus(bool subscribe)
{
    Proto::ConnectionStatusRequest request;
    request.set_request(subscribe ? Proto::ConnectionStatusRequest::SUB_SHORT_FORMAT
                                  : Proto::ConnectionStatusRequest::UNSUBSCRIBE);
    sendMessage(Proto::CONNECTION_STATUS_REQUEST, request.SerializePartialAsString());
}

// The media first: its encoders send through the layer. Deleting the
// layer joins its receive thread: nothing of this session runs afterwards.
void ConnectionManager::closeNetwork()
{
    m_media.stop();
    std::unique_ptr<PopcornNetwork> network = std::move(m_network);
    // Tiles are removed only when there was a connection to close, so the first start leaves the
    // call window alone.
    const bool hadSession = network != nullptr;
    network.reset();
    m_sender = nullptr;
    if (hadSession)
        m_feed.removeAllTiles();
}

// Runs after each connection that is made, reconnections included, and asks with the same call and
// user IDs, so the hub sees the same member return.
void ConnectionManager::onConnected(const PopcornAddress &address, bool viaPrimary)
{
    qCInfo(lcConnectionManager) << "connected to the call's hub through the"
                                << (viaPrimary ? "primary" : "secondary") << "address";
    Proto::ConnectionRequest request;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        request.set_uid(m_selfId);
        request.set_name(m_selfName);
        request.set_userid(m_selfId);
        request.set_eventid(m_callId);
    }
    request.set_os("Linux");
    request.set_meetinghost(false);
    // Inside onConnected the layer's lock is held; sending from here is
    // allowed (it is re-entrant).
    m_sender->send(address, 0, Proto::CONNECTION_REQUEST, request.SerializePartialAsString());
}

// Our own teardown is ignored, a plain loss ends the call, and a network change keeps the session
// and its media while the connection is made again.
void ConnectionManager::onConnectionClosed(const PopcornAddress &, bool networkChange)
{
    if (m_stopping)
        return;
    m_joined = false;
    if (!networkChange) {
        reportEnded(true, QStringLiteral("call_dropped"));
        return;
    }
    // The members come back with the hub's list once it accepts again.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With the list empty, members named again count as added: they go to the feed once more,
        // and a join among them is reported again.
        m_members.clear();
    }
    report("handleNetworkChanged");
    startReconnecting();
}

// Runs on the layer's receive thread. Unknown types are ignored, and so are messages that do not
// parse, except a bye, which ends the call whatever it contains.
void ConnectionManager::onMessage(const PopcornAddress &, uint16_t packetId, const uint8_t *data, int32_t size)
{
    switch (packetId) {
    case Proto::CONNECTION_RESPONSE: {
        Proto::ConnectionResponse response;
        if (!response.ParseFromArray(data, size))
            return;
        if (response.answer() == Proto::ConnectionResponse::ACCEPTED) {
            onAccepted();
        } else {
            qCInfo(lcConnectionManager) << "the hub refused the call:" << QString::fromStdString(response.error());
            // A refusal may also answer a reconnection, whose thread ended when the connection was
            // made, so the state is reset here.
            setReconnecting(false);
            // The receiver gets the same code for every refusal; the hub's own wording goes to the
            // log only.
            reportEnded(true, QStringLiteral("eventId_mismatch"));
        }
        break;
    }
    case Proto::USER_STATUS:
        onUserStatus(data, size);
        break;
    case Proto::CONNECTION_STATUS:
        onConnectionStatus(data, size);
        break;
    case Proto::AV_SUBSCRIBE_COMMAND:
        onSubscribe(data, size);
        break;
    case Proto::AV_UNSUBSCRIBE_COMMAND:
        onUnsubscribe(data, size);
        break;
    case Proto::SCREEN_SHARE_RESPONSE:
        onScreenShareResponse(data, size);
        break;
    case Proto::ADD_TO_CALL_NOTIFICATION:
        onAddToCall(data, size);
        break;
    case Proto::END_CALL:
        // The call is over for everyone: nothing to tell the hub on leaving.
        m_callEndedByHub = true;
        reportEnded(false, QStringLiteral("call_ended"));
        break;
    case Proto::BYE_CLIENT: {
        Proto::ByeMessage bye;
        const bool newDevice = bye.ParseFromArray(data, size) && bye.reason() == Proto::BYE_NEW_DEVICE_JOINED;
        reportEnded(true, newDevice ? QStringLiteral("bye_new_device_joined") : QStringLiteral("bye_unknown_reason"));
        break;
    }
    default:
        break;
    }
}

// In the call (again, after a reconnection): the media publish (they
// carry on when they already do), and what the hub should know of this
// client is sent.
void ConnectionManager::onAccepted()
{
    // Set before anything else, because the status subscription and the hold below go through
    // sendMessage.
    m_joined = true;
    // The camera's mute is passed along so that no picture goes out before applyCamera runs.
    const CallMedia::StartResult started =
        m_media.start(m_sender, m_address, m_selfId, m_videoSize, m_cameraMutedBySelf || m_onHold);
    // m_joined stays set on both failures, so a later stop can still tell the hub that this client
    // ends the call.
    if (started == CallMedia::StartResult::MicrophoneFailed) {
        reportEnded(false, QStringLiteral("mic_error"));
        return;
    }
    if (started == CallMedia::StartResult::SpeakerMissing) {
        reportEnded(false, QStringLiteral("spk_error"));
        return;
    }
    // The mutes are applied again here, since the user may have changed them between start and
    // acceptance, when nothing was published yet.
    applyMicrophone();
    applyCamera();
    subscribeConnectionStatus(true);
    if (m_onHold) {
        Proto::UserOnHold hold;
        hold.set_onhold(true);
        sendMessage(Proto::USER_ON_HOLD, hold.SerializePartialAsString());
    }
    m_feed.setCallActive(true);
    // Only the acceptance ends a reconnection; a connection alone does not put this client back
    // into the call.
    setReconnecting(false);
}

void ConnectionManager::onMediaPacket(const PopcornAddress &, uint16_t channel, uint16_t packetId,
                                       const uint8_t *data, int32_t size)
{
    if (channel == npl::kMediaChannel && !m_stopping)
        m_media.deliver(packetId, data, size);
}

// Joins, leaves and state of the members; the list a newcomer gets names
// the self user too. Entries without a user or an action are skipped.
void ConnectionManager::onUserStatus(const uint8_t *data, int32_t size)
{
    Proto::UserList list;
    if (!list.ParseFromArray(data, size))
        return;
    // Copied out, because onMemberStatus takes m_mutex itself for each entry and the lock is not
    // recursive.
    std::string self;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        self = m_selfId;
    }
    for (const Proto::UserStatus &status : list.sessions()) {
        if (status.has_userid() && status.has_action())
            onMemberStatus(status, self);
    }
}

void ConnectionManager::onMemberStatus(const Proto::UserStatus &status, const std::string &self)
{
    const bool left = status.action() == Proto::UserStatus::LEAVE;
    const std::string &id = status.userid();
    std::string sharerBefore, sharerAfter;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sharerBefore = m_screenSharer;
        // While A shares, a report that B does not share changes nothing, and neither does a
        // report on A without the field. The share ends when A is reported as not sharing or
        // leaves; a report that B shares moves it to B.
        if (status.has_screenshared() && status.screenshared() && !left)
            m_screenSharer = id;
        else if ((left || status.has_screenshared()) && m_screenSharer == id)
            m_screenSharer.clear();
        sharerAfter = m_screenSharer;
    }
    // The window knows of its own share; told of it as another member's,
    // it would show this user's tile as the remote share and lose its own
    // share's state.
    if (sharerAfter != sharerBefore)
        m_feed.setScreenSharer(sharerAfter == self ? std::string() : sharerAfter);
    // The self user is never added to m_members and gets no tile from here; the list's other news
    // about it is skipped.
    if (id == self) {
        // The host's mute holds the microphone until the host lifts it.
        if (status.action() == Proto::UserStatus::STATUS && status.has_audiomutedbyhost()) {
            m_mutedByHost = status.audiomutedbyhost();
            applyMicrophone();
        }
        return;
    }
    if (left) {
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A leave is reported only for a member on the list, so a repeated one, or one
            // arriving after a network change emptied the list, does not count twice. The feed is
            // told either way.
            known = m_members.erase(id) > 0;
        }
        m_feed.removeUser(id);
        if (known)
            report("handleUserLeft");
        return;
    }
    bool added = false, holdChanged = false, muteChanged = false;
    Member now;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        added = m_members.find(id) == m_members.end();
        Member &member = m_members[id];
        // Taken before the fields are overwritten, to detect a change. A new member has nothing to
        // compare with, so only a hold or mute that is on counts as news.
        const Member before = member;
        member.serverIdHash = id;
        member.name = status.name();
        member.onHold = status.onhold();
        member.mutedByHost = status.audiomutedbyhost();
        holdChanged = added ? member.onHold : member.onHold != before.onHold;
        muteChanged = added ? member.mutedByHost : member.mutedByHost != before.mutedByHost;
        now = member;
    }
    // A state report may name a member before its join does; only the join
    // counts as one.
    if (added)
        m_feed.addUser(id);
    if (added && status.action() == Proto::UserStatus::JOIN)
        report("handleUserJoined");
    // Hold and mute follow addUser: the feed runs its requests in call order, so the member is
    // there when they arrive.
    if (holdChanged)
        m_feed.setOnHold(id, now.onHold);
    if (muteChanged)
        m_feed.setAudioMuted(id, now.mutedByHost);
}

// The members' link quality: kept per member, and as levels for the call
// window (members no longer reported count as well connected).
void ConnectionManager::onConnectionStatus(const uint8_t *data, int32_t size)
{
    Proto::ConnectionStatus status;
    if (!status.ParseFromArray(data, size))
        return;
    std::map<std::string, int> levels;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Each report replaces the last one whole; a user it omits has no record afterwards.
        m_connectionStatus.clear();
        for (const Proto::UserConnectionStatus &user : status.users()) {
            if (user.userid().empty())
                continue;
            const QJsonObject record = linkRecord(user);
            m_connectionStatus[user.userid()] = record;
            // The worse direction decides: 3 bars up and 1 down give level 1, and 2 up with no
            // word on down gives min(2, 4) = 2.
            const int level = std::min(record.value("up_bars").toInt(), record.value("down_bars").toInt());
            levels[user.userid()] = level;
            // The report can name users who are not on the list, such as the self user; their
            // level still goes to the feed, but no entry is created for them.
            const auto member = m_members.find(user.userid());
            if (member != m_members.end())
                member->second.connectionLevel = level;
        }
    }
    m_feed.setConnectionLevels(levels);
}

// A command without a type is dropped, because the parsed message would otherwise read as the
// enum's default and subscribe a kind the hub never named.
void ConnectionManager::onSubscribe(const uint8_t *data, int32_t size)
{
    Proto::SubscribeCommand command;
    if (!command.ParseFromArray(data, size) || command.stream_id().empty() || !command.has_type())
        return;
    if (command.type() != Proto::AUDIO && command.type() != Proto::VIDEO)
        return;
    m_media.subscribe(command.stream_id(), command.user_id(),
                      command.type() == Proto::VIDEO ? CallMedia::StreamKind::Video : CallMedia::StreamKind::Audio);
}

void ConnectionManager::onUnsubscribe(const uint8_t *data, int32_t size)
{
    Proto::UnsubscribeCommand command;
    if (command.ParseFromArray(data, size))
        m_media.unsubscribe(command.stream_id());
}

// Only asks the hub: the picture changes when onScreenShareResponse gets the acceptance, so true
// means that the request went out. Asking again before the answer replaces the waiting choice.
bool ConnectionManager::shareScreen(int64_t id, bool isWindow, const std::vector<int64_t> &ownWindows)
{
    if (!m_joined || !m_sender)
        return false;
    {
        // Stored before the request is sent, as the answer arrives on another thread and may
        // overtake the rest of this method.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingShare = PendingShare{id, isWindow, ownWindows};
    }
    // The largest picture the share sends (the screen chain's resizer).
    Proto::ScreenSharingRequest request;
    request.set_width(2050);
    request.set_height(1550);
    return sendMessage(Proto::SCREEN_SHARE_REQUEST, request.SerializePartialAsString());
}

// Under the lock, so an end of the share never crosses its start.
void ConnectionManager::onScreenShareResponse(const uint8_t *data, int32_t size)
{
    Proto::ScreenSharingResponse response;
    if (!response.ParseFromArray(data, size))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<PendingShare> pending;
    // The swap takes the waiting share out whatever the answer, so one request starts at most one
    // share. An answer that comes after endScreenShare finds nothing and is ignored.
    pending.swap(m_pendingShare);
    if (!pending)
        return;
    if (response.answer() != Proto::ScreenSharingResponse::ACCEPTED) {
        qCInfo(lcConnectionManager) << "the hub refused the screen share:" << QString::fromStdString(response.error());
        return;
    }
    // False when nothing is being published; endScreenShare then has no share to end.
    m_sharing = m_media.shareScreen(pending->id, pending->isWindow, pending->ownWindows);
}

void ConnectionManager::endScreenShare()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A share still waiting for its answer is simply forgotten; only one that is running is
        // switched back to the camera and reported to the hub as finished.
        m_pendingShare.reset();
        if (!m_sharing)
            return;
        m_sharing = false;
        m_media.endScreenShare();
    }
    Proto::ScreenSharingFinished finished;
    finished.set_answer(Proto::ScreenSharingFinished::DONE);
    sendMessage(Proto::SCREEN_SHARE_FINISHED, finished.SerializePartialAsString());
}

bool ConnectionManager::sendAddToCallNotification(const std::vector<std::string> &userIds)
{
    if (userIds.empty())
        return false;
    Proto::AddToCallNotification notice;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        notice.set_inviteruserid(m_selfId);
    }
    for (const std::string &userId : userIds) {
        std::string sealed;
        // All or nothing: the notice is sent after the last name is sealed, so one failure, such
        // as no open key, means nobody is announced. The message type is part of the seal, and
        // onAddToCall has to open with the same one.
        if (!m_media.sealField(Proto::ADD_TO_CALL_NOTIFICATION, userId, &sealed))
            return false;
        notice.add_encryptedinviteeusernames(sealed);
    }
    return sendMessage(Proto::ADD_TO_CALL_NOTIFICATION, notice.SerializePartialAsString());
}

// Only a member of the call invites, and only names that open under its
// key count: neither the hub nor anyone outside the call adds a user to
// the list the host's hang-up reaches.
void ConnectionManager::onAddToCall(const uint8_t *data, int32_t size)
{
    Proto::AddToCallNotification notice;
    if (!notice.ParseFromArray(data, size) || notice.inviteruserid().empty())
        return;
    const std::string &inviter = notice.inviteruserid();
    {
        // Released before the names are opened, since the lock is taken again below to reach the
        // receiver.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_members.find(inviter) == m_members.end()) {
            qCInfo(lcConnectionManager) << "an invitation notice from someone not in the call, ignored";
            return;
        }
    }
    QStringList invitees;
    for (const std::string &sealed : notice.encryptedinviteeusernames()) {
        std::string userId;
        // Names are judged one by one: one that does not open, or was seen before, is left out and
        // the others still count. A notice repeated word for word therefore shows nothing.
        if (m_media.openField(inviter, Proto::ADD_TO_CALL_NOTIFICATION, sealed, &userId) && !userId.empty())
            invitees.append(QString::fromStdString(userId));
        else
            qCInfo(lcConnectionManager) << "an invitee's name in an invitation notice did not open";
    }
    if (invitees.isEmpty())
        return;
    m_feed.showInvitationNotice(inviter, invitees);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, "handleCallingSystemInvites", Qt::QueuedConnection,
                                  Q_ARG(QStringList, invitees));
}

// Gives the self user's ID during our own share, unlike the feed, which is told of no sharer then.
// Empty when nobody shares.
std::string ConnectionManager::screenSharer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screenSharer;
}

// On the receive thread; an earlier reconnection has ended by now (a
// close comes only after its connection was made).
void ConnectionManager::startReconnecting()
{
    // A finished thread still has to be joined: assigning a new one to a joinable std::thread
    // terminates the program.
    joinReconnector();
    // joinReconnector takes this mutex after m_stopping is set. Either it finds the thread stored
    // here and joins it, or the check below sees the flag and no thread starts.
    std::lock_guard<std::mutex> lock(m_reconnectMutex);
    if (m_stopping)
        return;
    setReconnecting(true);
    m_reconnector = std::thread(&ConnectionManager::reconnectLoop, this);
}

// Connects through the existing layer to the same address, the first time without a pause. It
// returns early when the call stops, and only a full run of failures ends the call.
void ConnectionManager::reconnectLoop()
{
    for (int attempt = 0; attempt < kReconnectAttempts; ++attempt) {
        {
            std::unique_lock<std::mutex> lock(m_reconnectMutex);
            if (attempt > 0)
                m_reconnectWake.wait_for(lock, kReconnectPause, [this] { return m_stopping.load(); });
            if (m_stopping)
                return;
        }
        qCInfo(lcConnectionManager) << "reconnecting to the call's hub, attempt" << attempt + 1;
        // The hub's acceptance ends the reconnection (onAccepted).
        if (m_sender->connect(m_address, this))
            return;
    }
    // A stop during the last attempt is not reported as a dropped call.
    if (m_stopping)
        return;
    setReconnecting(false);
    reportEnded(true, QStringLiteral("call_dropped"));
}

// Wakes a reconnection waiting for its next attempt and waits for it.
void ConnectionManager::joinReconnector()
{
    std::thread reconnector;
    {
        std::lock_guard<std::mutex> lock(m_reconnectMutex);
        // Taken out under the lock but joined without it, since the loop needs this mutex to
        // return from its wait. To cut the wait short, m_stopping must be set before this is
        // called; otherwise the join lasts until the loop ends by itself.
        reconnector.swap(m_reconnector);
    }
    m_reconnectWake.notify_all();
    if (reconnector.joinable())
        reconnector.join();
}

void ConnectionManager::setReconnecting(bool reconnecting)
{
    // The exchange returns the former value, so the listener hears of changes only: stop can pass
    // false at any time without a needless call.
    if (m_reconnecting.exchange(reconnecting) == reconnecting)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_reconnectingListener)
        m_reconnectingListener(reconnecting);
}

// The method is found by name at run time, so it must be a slot or invokable of the receiver
// without arguments; a misspelt name still compiles.
void ConnectionManager::report(const char *method)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, method, Qt::QueuedConnection);
}

// Only tells the receiver; media and connection stay up until stop, a new start or the destructor.
// The call is queued because stop waits for the receive thread, and a receiver that called it
// directly from here could make that thread wait for itself.
void ConnectionManager::reportEnded(bool connectionLost, const QString &error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, "handleConnectionEnded", Qt::QueuedConnection,
                                  Q_ARG(bool, connectionLost), Q_ARG(QString, error));
}
