#pragma once

#include "CallParticipantsModel.h"
#include "HeadlessCommand.h"
#include "NPLProxyAdapter.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

namespace ZemvoCore {
class ZemvoAudioVideoControlMgr;
class ZemvoManualCallClock;
}

// The driver's call commands over the runtime's call signalling manager,
// whose media side is the calling adapter (a place on the conference hub):
//   call <user>                     start a one-to-one call
//   answer                          answer the ringing call
//   join <conversation>             join the call running there
//   decline                         decline it
//   invite <user>                   invite that user into the running
//                                   call (the hub tells the other members)
//   hangup                          hang up
//   call-state                      the manager's state and call
//   wait-call-state <state> [s]     until the state is reached
//   check-calls                     ask the server about the running calls
//   call-messages <conversation>    its call messages and current call
//   advance-call-clock <s>          move the hand-driven call clock
//   media-stats                     what is published, and the pictures
//                                   and sound received from each member
//   force-mute <user> <on | off>    ask the hub to mute or unmute that
//                                   member's microphone
//   share-screen <id> [window]      share that X screen (or window)
//   share-screen off                back to the camera
//   mute <on | off>                 the own microphone
//   camera <on | off>               the own camera (off: muted)
//   hold <on | off>                 put the call on hold, or resume it
//   call-tiles                      the call window's participant tiles
// The manager's signals are reported as events ("incomingCall",
// "callEnded", "noMoreIncomingCall", "reciprocalCall", "callAnswered",
// "callNotAnswered").
class HeadlessCalls : public QObject
{
    Q_OBJECT
public:
    // clock: the call clock the runtime's manager runs on when the driver
    // moves it by hand; null on the process clock.
    explicit HeadlessCalls(ZemvoCore::ZemvoManualCallClock *clock, QObject *parent = nullptr);

    static bool handles(const QString &name);
    // Empty microphone or speaker: none is opened.
    void setMediaDevices(const QString &camera, const QString &microphone, const QString &speaker, bool hdVideo);
    void execute(const HeadlessCommand &command);
    // Drops a call still running, before its users go with the sign-out.
    void endForSignOut();

signals:
    void signalAnswer(QJsonObject answer);
    void signalEvent(QJsonObject event);

private:
    // Hooks the runtime's manager up to the hub session; false when the
    // runtime has none.
    bool attach();
    void connectManagerSignals();
    void call(const QString &user);
    void answerCall();
    void joinCall(const QString &vGroupID);
    void invite(const QString &userId);
    void advanceClock(double seconds);
    void forceMute(const QString &user, const QString &onOff);
    void shareScreen(const QStringList &arguments);
    void switchOwnMedia(const QString &name, const QString &onOff);
    void resetTiles();
    QJsonArray tiles() const;
    void listCallMessages(const QString &vGroupID);
    void waitForState(const QString &state, int timeoutMs);
    void pollState();
    QJsonObject state() const;
    QJsonObject withState(QJsonObject outcome) const;

    ZemvoCore::ZemvoAudioVideoControlMgr *m_mgr = nullptr;
    ZemvoCore::ZemvoManualCallClock *m_clock;
    bool m_hdVideo = false;
    // The call window's participants, fed by the adapter as in the window;
    // it outlives the adapter, whose media threads deliver pictures to it.
    CallParticipantsModel m_tiles;
    NPLProxyAdapter m_media;
    QTimer m_poll;
    QString m_wantedState;
    qint64 m_deadline = 0;
    bool m_endCallButton = true;
};
