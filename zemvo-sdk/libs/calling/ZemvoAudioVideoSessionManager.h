#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

namespace ZemvoCore {

// The media side of a call as the call signalling manager drives it: one
// session at a time with the conference hub. Implemented by the calling
// adapter; the manager does not own it.
class ZemvoAudioVideoSessionManager
{
public:
    // Keys of the calling-argument map read at start.
    enum CallingArgs {
        StartMicMuted = 0,
        StartCameraMuted = 1,
        MicrophoneDevice = 2,
        SpeakerDevice = 3,
        CameraDescription = 4,
        CallCertificates = 5,
        CallDomain = 6,
        FederatedCall = 7,
    };
    using Args = QMap<int, QVariant>;

    virtual ~ZemvoAudioVideoSessionManager() = default;

    // False when a session already runs.
    virtual bool start(const QString &callId, const QByteArray &callKey, const QString &callURI,
                       const QString &callURIIPv6, const Args &args) = 0;
    virtual void stop(bool endSession) = 0;
    // Blocks while the session runs.
    virtual void waitForStopped() = 0;
    // Runs the function once the session has stopped; at once when none runs.
    virtual void whenStopped(std::function<void()> function) = 0;
    virtual bool isRunning() const = 0;
    virtual QByteArray generateCallKey() = 0;
};

} // namespace ZemvoCore
