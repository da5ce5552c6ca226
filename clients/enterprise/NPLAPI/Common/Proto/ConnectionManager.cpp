#include "ConnectionManager.h"

#include "PopcornNetworkImpl.h"
#include "protocol.pb.h"

#include <npl/NplFrame.h>

#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>

Q_LOGGING_CATEGORY(lcConnectionManager, "zemvo.calling.hub")

ConnectionManager::ConnectionManager(PopcornNetworkSettings settings) : m_settings(std::move(settings)) {}

ConnectionManager::~ConnectionManager()
{
    setReceiver(nullptr);
    m_stopping = true;
    closeNetwork();
}

void ConnectionManager::setReceiver(QObject *receiver)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receiver = receiver;
}

bool ConnectionManager::start(const Session &session, const std::string &trustedCertificates)
{
    closeNetwork();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callId = session.callId;
        m_selfId = session.selfId;
        m_selfName = session.selfName;
        m_screenSharer.clear();
        m_pendingShare.reset();
        m_sharing = false;
    }
    m_joined = false;
    m_stopping = false;
    m_mutedByHost = false;
    m_mutedBySelf = session.microphoneMuted;
    m_address = session.address;
    PopcornNetworkSettings settings = m_settings;
    settings.trustedCertificates = trustedCertificates;
    m_network = std::make_unique<PopcornNetworkImpl>(std::move(settings));
    m_sender = m_network.get();
    m_media.setDevices(session.devices);
    m_media.open();
    // A hub that cannot be reached refuses the start; one that drops the
    // call later reports itself on the layer's thread.
    if (!m_network->connect(m_address, this)) {
        qCInfo(lcConnectionManager) << "the call's hub cannot be reached";
        stop();
        return false;
    }
    return true;
}

QJsonObject ConnectionManager::mediaStats()
{
    QJsonObject stats = m_media.stats();
    stats.insert("mutedByHost", m_mutedByHost.load());
    return stats;
}

bool ConnectionManager::forceMute(const std::string &serverIdHash, bool mute)
{
    if (!m_joined || !m_sender)
        return false;
    Proto::HostCommand command;
    command.set_userid(serverIdHash);
    command.set_command(mute ? Proto::MUTE_AUDIO : Proto::UNMUTE_AUDIO);
    return m_sender->send(m_address, 0, Proto::HOST_COMMAND, command.SerializePartialAsString());
}

void ConnectionManager::stop()
{
    m_stopping = true;
    m_joined = false;
    closeNetwork();
}

void ConnectionManager::setMicrophoneMuted(bool muted)
{
    m_mutedBySelf = muted;
    applyMicrophone();
}

// One at a time, so the last change of either mute is the one applied.
void ConnectionManager::applyMicrophone()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_media.setMicrophonePaused(m_mutedBySelf || m_mutedByHost);
}

// The media first: its encoders send through the layer. Deleting the
// layer joins its receive thread: nothing of this session runs afterwards.
void ConnectionManager::closeNetwork()
{
    m_media.stop();
    std::unique_ptr<PopcornNetwork> network = std::move(m_network);
    network.reset();
    m_sender = nullptr;
}

void ConnectionManager::onConnected(const PopcornAddress &address, bool)
{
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

void ConnectionManager::onConnectionClosed(const PopcornAddress &, bool networkChange)
{
    if (m_stopping)
        return;
    if (networkChange)
        report("handleNetworkChanged");
    else
        reportEnded(true, QStringLiteral("call_dropped"));
}

void ConnectionManager::onMessage(const PopcornAddress &, uint16_t packetId, const uint8_t *data, int32_t size)
{
    switch (packetId) {
    case Proto::CONNECTION_RESPONSE: {
        Proto::ConnectionResponse response;
        if (!response.ParseFromArray(data, size))
            return;
        if (response.answer() == Proto::ConnectionResponse::ACCEPTED) {
            m_joined = true;
            m_media.start(m_sender, m_address);
            applyMicrophone();
        } else {
            qCInfo(lcConnectionManager) << "the hub refused the call:" << QString::fromStdString(response.error());
            reportEnded(true, QStringLiteral("eventId_mismatch"));
        }
        break;
    }
    case Proto::USER_STATUS:
        onUserStatus(data, size);
        break;
    case Proto::SCREEN_SHARE_RESPONSE:
        onScreenShareResponse(data, size);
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

void ConnectionManager::onMediaPacket(const PopcornAddress &, uint16_t channel, uint16_t packetId,
                                       const uint8_t *data, int32_t size)
{
    if (channel == npl::kMediaChannel && !m_stopping)
        m_media.deliver(packetId, data, size);
}

// Joins and leaves of the other users; the list a newcomer gets names the
// self user too.
void ConnectionManager::onUserStatus(const uint8_t *data, int32_t size)
{
    Proto::UserList list;
    if (!list.ParseFromArray(data, size))
        return;
    std::string self;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        self = m_selfId;
    }
    for (const Proto::UserStatus &status : list.sessions()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const bool left = status.action() == Proto::UserStatus::LEAVE;
            if (status.has_screenshared() && status.screenshared() && !left)
                m_screenSharer = status.userid();
            else if ((left || status.has_screenshared()) && m_screenSharer == status.userid())
                m_screenSharer.clear();
        }
        if (status.userid() == self) {
            // The host's mute holds the microphone until the host lifts it.
            if (status.action() == Proto::UserStatus::STATUS && status.has_audiomutedbyhost()) {
                m_mutedByHost = status.audiomutedbyhost();
                applyMicrophone();
            }
            continue;
        }
        if (status.action() == Proto::UserStatus::JOIN)
            report("handleUserJoined");
        else if (status.action() == Proto::UserStatus::LEAVE)
            report("handleUserLeft");
    }
}

bool ConnectionManager::shareScreen(int64_t id, bool isWindow, const std::vector<int64_t> &ownWindows)
{
    if (!m_joined || !m_sender)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingShare = PendingShare{id, isWindow, ownWindows};
    }
    // The largest picture the share sends (the screen chain's resizer).
    Proto::ScreenSharingRequest request;
    request.set_width(2050);
    request.set_height(1550);
    return m_sender->send(m_address, 0, Proto::SCREEN_SHARE_REQUEST, request.SerializePartialAsString());
}

// Under the lock, so an end of the share never crosses its start.
void ConnectionManager::onScreenShareResponse(const uint8_t *data, int32_t size)
{
    Proto::ScreenSharingResponse response;
    if (!response.ParseFromArray(data, size))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<PendingShare> pending;
    pending.swap(m_pendingShare);
    if (!pending)
        return;
    if (response.answer() != Proto::ScreenSharingResponse::ACCEPTED) {
        qCInfo(lcConnectionManager) << "the hub refused the screen share:" << QString::fromStdString(response.error());
        return;
    }
    m_sharing = m_media.shareScreen(pending->id, pending->isWindow, pending->ownWindows);
}

void ConnectionManager::endScreenShare()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingShare.reset();
        if (!m_sharing)
            return;
        m_sharing = false;
        m_media.endScreenShare();
    }
    if (!m_joined || !m_sender)
        return;
    Proto::ScreenSharingFinished finished;
    finished.set_answer(Proto::ScreenSharingFinished::DONE);
    m_sender->send(m_address, 0, Proto::SCREEN_SHARE_FINISHED, finished.SerializePartialAsString());
}

std::string ConnectionManager::screenSharer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screenSharer;
}

void ConnectionManager::report(const char *method)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, method, Qt::QueuedConnection);
}

void ConnectionManager::reportEnded(bool connectionLost, const QString &error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, "handleConnectionEnded", Qt::QueuedConnection,
                                  Q_ARG(bool, connectionLost), Q_ARG(QString, error));
}
