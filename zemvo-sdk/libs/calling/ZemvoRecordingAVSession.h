#pragma once

#include "ZemvoAudioVideoSessionManager.h"

#include <QList>
#include <QString>

namespace ZemvoCore {

// A media side that only records what it is asked: the stand-in used until
// the calling adapter exists, by the headless client and the tests. A
// start runs a session until the next stop; refuseStarts makes it refuse.
class ZemvoRecordingAVSession : public ZemvoAudioVideoSessionManager
{
public:
    struct Start {
        QString callId;
        QByteArray callKey;
        QString callURI;
        QString callURIIPv6;
        Args args;
    };

    bool start(const QString &callId, const QByteArray &callKey, const QString &callURI,
               const QString &callURIIPv6, const Args &args) override;
    void stop(bool endSession) override;
    void waitForStopped() override {}
    void whenStopped(std::function<void()> function) override;
    bool isRunning() const override { return m_running; }
    QByteArray generateCallKey() override;

    QList<Start> starts;
    QList<bool> stops; // the endSession flag of each stop
    bool refuseStarts = false;

private:
    bool m_running = false;
};

} // namespace ZemvoCore
