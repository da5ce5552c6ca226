#pragma once

#include "ConnectionManager.h"
#include "ZemvoAudioVideoSessionManager.h"

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <vector>

namespace ZemvoCore {
class ZemvoUser;
}

// The calling adapter: the media side the call signalling manager drives
// (one session at a time with the conference hub, through the hub
// connection) and the device choices the call window makes. The window's
// program and the headless client both use it.
//
// Threads: a GUI-thread object; the session's events reach the receiver
// (the call signalling manager) queued, by method name.
class NPLProxyAdapter : public QObject, public ZemvoCore::ZemvoAudioVideoSessionManager
{
    Q_OBJECT
    // True while the hub connection is being opened again after a network
    // change; the call window shows that it reconnects.
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
public:
    // Where the hub connection's fallback settings come from besides the
    // open-access proxy's SOCKS port, which is read from the proxy manager.
    struct Preferences
    {
        std::function<bool()> isEnableZOAProxy = [] { return false; };
        std::function<bool()> isTcpCalling = [] { return false; };
        // Whether the camera is published at 720 pixels square (else 360).
        std::function<bool()> isHDVideo = [] { return false; };
        // The native handles of the program's own windows, which a shared
        // screen leaves out.
        std::function<std::vector<int64_t>()> ownWindows = [] { return std::vector<int64_t>(); };
    };

    explicit NPLProxyAdapter(QObject *parent = nullptr);
    explicit NPLProxyAdapter(Preferences preferences, QObject *parent = nullptr);
    ~NPLProxyAdapter() override;

    // The object told about the session's events (the call signalling
    // manager); forgotten when it is destroyed.
    void setReceiver(QObject *receiver);

    // ---- the session ----
    bool start(const QString &callId, const QByteArray &callKey, const QString &callURI, const QString &callURIIPv6,
               const Args &args) override;
    void stop(bool endSession) override;
    // A stop returns once the session has ended, so nothing is left to
    // wait for.
    void waitForStopped() override {}
    void whenStopped(std::function<void()> function) override;
    bool isRunning() const override { return m_running; }
    QByteArray generateCallKey() override;
    int startCount() const { return m_starts; }

    // ---- devices ----
    // The sound devices of that mode, listed one caller at a time.
    static QList<QAudioDeviceInfo> availableAudioDevices(QAudio::Mode mode);
    // The next call's devices; a running call changes to them at once.
    void selectMicrophone(const QString &name);
    void selectSpeaker(const QString &name);
    void selectCamera(const QString &nplCameraName);
    QString selectedMicrophone() const;
    QString selectedSpeaker() const;
    QString selectedCamera() const;
    // (NPL camera name, description) of each camera, as last enumerated.
    QList<QPair<QString, QString>> cameraList();

    // ---- in the call ----
    // The self user's microphone: paused here, and the hub tells the others.
    void muteAudio();
    void unmuteAudio();
    void muteCamera();
    void unmuteCamera();
    bool cameraMuted() const;
    // Holding pauses microphone and camera; the hub tells the others.
    void putCallOnHold(bool onHold);
    bool reconnecting() const { return m_connection.reconnecting(); }
    // The hub's mute of one member (by user ID) or of all.
    bool forceMuteAudio(bool mute, const QString &userName);
    bool forceMuteAudioAll();
    // Tells the call's other members, through the hub, that these users
    // were invited into the call (the host then counts them among those
    // its hang-up reaches); false while not in a call there.
    bool sendAddToCallNotification(const QList<ZemvoCore::ZemvoUser *> &users);
    // Shares the display (or, for an application share, the window) with
    // that id once the hub agrees; false while not in a call there.
    bool startScreenShare(int sharedScreenId, bool appSharingRequest);
    void stopScreenShare();
    // The user ID of the member sharing a screen; empty when nobody does.
    QString screenSharer();
    bool joinedHub() const { return m_connection.joinedHub(); }
    QJsonObject mediaStats() { return m_connection.mediaStats(); }
    // The other members as the hub reports them: "userId", "name",
    // "onHold", "mutedByHost", "connectionLevel".
    QJsonArray members();

signals:
    void reconnectingChanged();
    // The self user's camera was muted or unmuted (the call window's
    // camera button follows it).
    void cameraMuteStateChanged(bool muted);

private:
    // Exactly one record each: (name, description).
    void enumerateCameras();
    QString cameraNamed(const QString &description) const;
    CallMedia::Devices devicesFor(const Args &args);

    std::function<std::vector<int64_t>()> m_ownWindows;
    std::function<bool()> m_isHDVideo;
    ConnectionManager m_connection;
    bool m_running = false;
    int m_starts = 0;
    mutable QMutex m_deviceMutex;
    QString m_microphone;
    QString m_speaker;
    QString m_camera;
    QList<QPair<QString, QString>> m_cameras;
    bool m_cameraMuted = false; // guarded by m_deviceMutex
};
