#pragma once

#include <QObject>
#include <QString>

// The call window's hub of signals: the window emits requests here
// (camera, microphone, hold, sharing, invitations, end of call, alerts),
// and the controllers emit toast requests for the window to show. The front
// controller connects them once per process (see signalsConnected).
class CallQmlController : public QObject
{
    Q_OBJECT
public:
    explicit CallQmlController(QObject *parent = nullptr);

    // Set by the front controller once it has connected the signals.
    bool signalsConnected() const { return connected; }
    void setSignalsConnected(bool value) { connected = value; }

signals:
    void signalAddVideo();
    void signalDropVideo();
    void signalStopScreenShare();
    void signalHoldCall(bool hold);
    void signalStartScreenShare(int screenIndex, bool appSharingRequest);
    void signalAdditionalUsersSelected(const QString &hashes);
    void signalStopAudioVideoSession();
    void signalForceMuteAudioAll();
    void signalForceMuteAudio(bool mute, const QString &userid);
    void signalMuteAudio();
    void signalUnmuteAudio();
    void signalShowAlertMainWindow(const QString &message);
    void signalTimeredToast(const QString &title, const QString &message);
    void signalPersistantToast(const QString &message);
    void signalHideToast();

private:
    bool connected = false;
};
