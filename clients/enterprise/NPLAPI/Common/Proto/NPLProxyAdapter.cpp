/*
 * Carries out the user's call actions by turning Qt values into requests on the one
 * ConnectionManager it owns, with users given mostly as server ID hashes. A start gathers the key,
 * addresses, devices and mutes into a session, and m_running then decides whether a new device
 * choice is also applied to the live call. The chosen devices, the camera list and the camera mute
 * are shared under m_deviceMutex, which is released before calls into the connection and before
 * signals. Camera descriptions resolve only against the list the last enumeration stored, so
 * enumerateCameras() or cameraList() must run before a start that names a camera that way.
 */
#include "NPLProxyAdapter.h"

#include "ZemvoProxyMgr.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <npl/NPLMedia.h>

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcCallingAdapter, "zemvo.calling.adapter")

namespace {

// Sound devices are listed by one caller at a time in the process.
QMutex audioDeviceMutex;

// The fallback of the hub connection: the open-access proxy's local SOCKS
// port while its tunnel runs (0 otherwise), and the user's settings.
PopcornNetworkSettings networkSettings(const NPLProxyAdapter::Preferences &preferences)
{
    PopcornNetworkSettings settings;
    // Stored as a function, not a number, so the port is looked up whenever it is called and a
    // tunnel started after this adapter was built can still be found.
    settings.socksProxyPort = [] {
        ZemvoProxyMgr *proxy = ZemvoProxyMgr::instance();
        return proxy && proxy->isRunning() ? proxy->getSocksProxyPort() : 0;
    };
    settings.isEnableZOAProxy = preferences.isEnableZOAProxy;
    settings.isTcpCalling = preferences.isTcpCalling;
    return settings;
}

// Reads one text field of a device record. It stops at the first zero byte or after
// NPL_DEVICE_DESCRIPTION_OFFSET bytes, so a name that fills its field does not run on into the
// description behind it.
QString recordText(const char *record, int offset)
{
    return QString::fromUtf8(record + offset, int(qstrnlen(record + offset, NPL_DEVICE_DESCRIPTION_OFFSET)));
}

} // namespace

NPLProxyAdapter::NPLProxyAdapter(QObject *parent) : NPLProxyAdapter(Preferences(), parent) {}

NPLProxyAdapter::NPLProxyAdapter(Preferences preferences, QObject *parent)
    : QObject(parent),
      m_ownWindows(preferences.ownWindows),
      m_isHDVideo(preferences.isHDVideo),
      m_connection(networkSettings(preferences))
{
    // Reported on the hub connection's threads, announced on this one.
    const QPointer<NPLProxyAdapter> self(this);
    // The new state is dropped because the signal carries no value; slots have to ask for the
    // current one. The queued call checks the pointer again, since the adapter may go before its
    // event loop gets there.
    m_connection.setReconnectingListener([self](bool) {
        QMetaObject::invokeMethod(
            self.data(), [self] { if (self) emit self->reconnectingChanged(); }, Qt::QueuedConnection);
    });
}

NPLProxyAdapter::~NPLProxyAdapter()
{
    // The receiver and the listener are cleared before the stop, so nothing the stop sets off is
    // reported to them during destruction. The stop keeps its default and leaves the call without
    // ending it for the others.
    m_connection.setReceiver(nullptr);
    m_connection.setReconnectingListener(nullptr);
    m_connection.stop();
}

void NPLProxyAdapter::setReceiver(QObject *receiver)
{
    // The connection keeps a plain pointer. The direct connection clears it within the receiver's
    // own destructor; a queued one would leave it dangling until the event loop ran.
    m_connection.setReceiver(receiver);
    if (receiver)
        connect(receiver, &QObject::destroyed, this, [this] { m_connection.setReceiver(nullptr); },
                Qt::DirectConnection);
}

// Returns false, leaving a running call untouched, when one is already running, and also without a
// self user, with too short a key or when the hub cannot be joined.
bool NPLProxyAdapter::start(const QString &callId, const QByteArray &callKey, const QString &callURI,
                            const QString &callURIIPv6, const Args &args)
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    if (m_running || !self)
        return false;
    // The media are sealed under the call key; without one they would
    // reach the hub readable, so the call is not joined at all.
    if (size_t(callKey.size()) < ZemvoCore::ZemvoMediaKey::kMinCallKeySize) {
        qCWarning(lcCallingAdapter) << "[VV NPLPA] start refused: the call carries no usable media key";
        return false;
    }
    ConnectionManager::Session session;
    session.callKey.assign(callKey.begin(), callKey.end());
    session.callId = callId.toStdString();
    session.selfId = self->getServerIDHash().toStdString();
    session.selfName = self->getDisplayName(true).toStdString();
    session.address = {callURI.toStdString(), callURIIPv6.toStdString()};
    session.devices = devicesFor(args);
    session.microphoneMuted = args.value(StartMicMuted).toBool();
    session.cameraMuted = args.value(StartCameraMuted).toBool();
    // Asked anew at each start, so a changed preference takes effect with the next call. Without a
    // function the video stays at the smaller size.
    session.highDefinition = m_isHDVideo && m_isHDVideo();
    {
        const QMutexLocker lock(&m_deviceMutex);
        // Keeps cameraMuted() in step with the session. No cameraMuteStateChanged is emitted here,
        // unlike in muteCamera().
        m_cameraMuted = session.cameraMuted;
    }
    const std::string certificates = args.value(CallCertificates).toStringList().join('\n').toStdString();
    // Counted before the join, so a start the connection refuses counts too, while one turned away
    // by the checks above does not.
    ++m_starts;
    m_running = m_connection.start(session, certificates);
    return m_running;
}

void NPLProxyAdapter::stop(bool endSession)
{
    qCDebug(lcCallingAdapter) << "[VV NPLPA] stop, end session:" << endSession;
    m_connection.stop(endSession);
    // Cleared only after the connection has stopped; from here on start() accepts a new call.
    m_running = false;
}

void NPLProxyAdapter::whenStopped(std::function<void()> function)
{
    // A session is stopped within stop(), so nothing runs here any more.
    if (function)
        function();
}

QByteArray NPLProxyAdapter::generateCallKey()
{
    QByteArray key(32, '\0');
    // fillRange counts 32-bit words, not bytes: 32 / 4 = 8 words fill the key exactly, and passing
    // 32 would write 128 bytes. The length must stay a multiple of 4; with 30 bytes only 7 words
    // would be filled and the last 2 bytes would stay zero.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    return key;
}

// For each device the start argument wins over the stored selection. A camera description that
// matches no listed camera also falls back to the selection.
CallMedia::Devices NPLProxyAdapter::devicesFor(const Args &args)
{
    CallMedia::Devices devices;
    const QString description = args.value(CameraDescription).toString();
    // Resolved before the lock below, because cameraNamed() takes the same mutex itself.
    const QString camera = description.isEmpty() ? QString() : cameraNamed(description);
    const QMutexLocker lock(&m_deviceMutex);
    devices.camera = (camera.isEmpty() ? m_camera : camera).toStdString();
    const QString microphone = args.value(MicrophoneDevice).toString();
    devices.microphone = (microphone.isEmpty() ? m_microphone : microphone).toStdString();
    const QString speaker = args.value(SpeakerDevice).toString();
    devices.speaker = (speaker.isEmpty() ? m_speaker : speaker).toStdString();
    return devices;
}

// Stores the choice first and takes it back if the running call cannot open it: going from A to B,
// selectedMicrophone() says B during the switch and A again after a failure. Without a call the
// name is kept untried until the next start.
void NPLProxyAdapter::selectMicrophone(const QString &name)
{
    QString before;
    {
        const QMutexLocker lock(&m_deviceMutex);
        if (m_microphone == name)
            return;
        before = m_microphone;
        m_microphone = name;
    }
    if (m_running && !m_connection.switchMicrophone(name.toStdString())) {
        qCWarning(lcCallingAdapter) << "[VV NPLPA] the call keeps its microphone: the chosen one does not open";
        const QMutexLocker lock(&m_deviceMutex);
        m_microphone = before;
    }
}

void NPLProxyAdapter::selectSpeaker(const QString &name)
{
    {
        const QMutexLocker lock(&m_deviceMutex);
        if (m_speaker == name)
            return;
        m_speaker = name;
    }
    // The switch reports no result, so unlike the microphone the new name is kept whatever
    // happens.
    if (m_running)
        m_connection.switchSpeaker(name.toStdString());
}

// Only stored: a running call keeps its camera, and the choice counts from the next start.
void NPLProxyAdapter::selectCamera(const QString &nplCameraName)
{
    const QMutexLocker lock(&m_deviceMutex);
    m_camera = nplCameraName;
}

QString NPLProxyAdapter::selectedMicrophone() const
{
    const QMutexLocker lock(&m_deviceMutex);
    return m_microphone;
}

QString NPLProxyAdapter::selectedSpeaker() const
{
    const QMutexLocker lock(&m_deviceMutex);
    return m_speaker;
}

QString NPLProxyAdapter::selectedCamera() const
{
    const QMutexLocker lock(&m_deviceMutex);
    return m_camera;
}

void NPLProxyAdapter::enumerateCameras()
{
    void *records = nullptr;
    int count = 0;
    QList<QPair<QString, QString>> cameras;
    if (NPLAVCameraEnumerate(&records, &count) == 0 && records) {
        const auto *bytes = static_cast<const char *>(records);
        for (int i = 0; i < count; ++i) {
            // The records lie back to back in one block, so record i begins i *
            // NPL_DEVICE_RECORD_SIZE bytes in, with the name first and the description at its
            // fixed offset.
            const char *record = bytes + i * NPL_DEVICE_RECORD_SIZE;
            cameras.append({recordText(record, 0), recordText(record, NPL_DEVICE_DESCRIPTION_OFFSET)});
        }
    }
    NPLAVAudioDeviceEnumerateFree(records);
    const QMutexLocker lock(&m_deviceMutex);
    // Replaces the whole list at once, so readers never see a half-filled one. A failed
    // enumeration leaves it empty rather than keeping the old entries.
    m_cameras = cameras;
}

QList<QPair<QString, QString>> NPLProxyAdapter::cameraList()
{
    enumerateCameras();
    const QMutexLocker lock(&m_deviceMutex);
    return m_cameras;
}

// The first match wins when two cameras share a description. An empty result tells devicesFor() to
// use the selected camera.
QString NPLProxyAdapter::cameraNamed(const QString &description) const
{
    const QMutexLocker lock(&m_deviceMutex);
    for (const auto &[name, text] : m_cameras) {
        if (text == description)
            return name;
    }
    return QString();
}

QList<QAudioDeviceInfo> NPLProxyAdapter::availableAudioDevices(QAudio::Mode mode)
{
    const QMutexLocker lock(&audioDeviceMutex);
    return QAudioDeviceInfo::availableDevices(mode);
}

// The self user's mute goes to the hub as a mute of itself, so the other
// members see it.
void NPLProxyAdapter::muteAudio()
{
    qCDebug(lcCallingAdapter) << "[VV NPLPA] mute audio";
    // Paused locally first, so the microphone does not wait for the hub; the hub request's result
    // is ignored, as it fails outside a call.
    m_connection.setMicrophoneMuted(true);
    if (ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser())
        m_connection.forceMute(self->getServerIDHash().toStdString(), true);
}

void NPLProxyAdapter::unmuteAudio()
{
    qCDebug(lcCallingAdapter) << "[VV NPLPA] unmute audio";
    // Lifts only the user's own mute; a call on hold keeps the microphone paused.
    m_connection.setMicrophoneMuted(false);
    if (ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser())
        m_connection.forceMute(self->getServerIDHash().toStdString(), false);
}

void NPLProxyAdapter::muteCamera()
{
    qCInfo(lcCallingAdapter) << "[VV NPLPA] mute camera";
    {
        const QMutexLocker lock(&m_deviceMutex);
        m_cameraMuted = true;
    }
    m_connection.setCameraMuted(true);
    // Emitted after the lock is released, so a slot may call cameraMuted(). It is sent even if the
    // camera was already muted.
    emit cameraMuteStateChanged(true);
}

void NPLProxyAdapter::unmuteCamera()
{
    qCInfo(lcCallingAdapter) << "[VV NPLPA] unmute camera";
    {
        const QMutexLocker lock(&m_deviceMutex);
        m_cameraMuted = false;
    }
    m_connection.setCameraMuted(false);
    emit cameraMuteStateChanged(false);
}

bool NPLProxyAdapter::cameraMuted() const
{
    const QMutexLocker lock(&m_deviceMutex);
    return m_cameraMuted;
}

void NPLProxyAdapter::putCallOnHold(bool onHold)
{
    qCInfo(lcCallingAdapter) << "[VV NPLPA] put call on hold. onHold: " << onHold;
    m_connection.setOnHold(onHold);
}

QJsonArray NPLProxyAdapter::members()
{
    QJsonArray list;
    // The hub knows members by server ID hash, so each is turned back into a user ID here.
    for (const ConnectionManager::Member &member : m_connection.members())
        list.append(QJsonObject{{"userId", QString::fromStdString(userIdFromServerIdHash(member.serverIdHash))},
                                {"name", QString::fromStdString(member.name)},
                                {"onHold", member.onHold},
                                {"mutedByHost", member.mutedByHost},
                                {"connectionLevel", member.connectionLevel}});
    return list;
}

// The userName is looked up as a user ID. False means either an unknown user or that this client
// is not in a call on the hub.
bool NPLProxyAdapter::forceMuteAudio(bool mute, const QString &userName)
{
    ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithUserID(userName);
    if (!user)
        return false;
    qCDebug(lcCallingAdapter) << "[VV NPLPA] force mute audio. mute: " << mute;
    return m_connection.forceMute(user->getServerIDHash().toStdString(), mute);
}

bool NPLProxyAdapter::forceMuteAudioAll()
{
    qCDebug(lcCallingAdapter) << "[VV NPLPA] force mute audio all";
    return m_connection.forceMute("all", true);
}

bool NPLProxyAdapter::sendAddToCallNotification(const QList<ZemvoCore::ZemvoUser *> &users)
{
    std::vector<std::string> userIds;
    // This request takes user IDs, not the hashes the mute requests use. The list must hold no
    // null pointers.
    for (ZemvoCore::ZemvoUser *user : users)
        userIds.push_back(user->getUserID().toStdString());
    return m_connection.sendAddToCallNotification(userIds);
}

bool NPLProxyAdapter::startScreenShare(int sharedScreenId, bool appSharingRequest)
{
    qCDebug(lcCallingAdapter) << "[VV NPLPA] start screen share:" << sharedScreenId << "window:" << appSharingRequest;
    const std::vector<int64_t> ownWindows = m_ownWindows ? m_ownWindows() : std::vector<int64_t>();
    // True does not yet mean the screen is shown: the video changes only once the hub accepts. The
    // program's own windows are collected now, so ones opened later are not in the list.
    return m_connection.shareScreen(sharedScreenId, appSharingRequest, ownWindows);
}

void NPLProxyAdapter::stopScreenShare()
{
    qCDebug(lcCallingAdapter) << "[VV NPLPA] stop screen share";
    m_connection.endScreenShare();
}

QString NPLProxyAdapter::screenSharer()
{
    const std::string hash = m_connection.screenSharer();
    return hash.empty() ? QString() : QString::fromStdString(userIdFromServerIdHash(hash));
}
