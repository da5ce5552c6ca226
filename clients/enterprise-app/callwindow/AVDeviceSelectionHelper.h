/*
 * Declares the object that the window binds to for choosing call devices: properties to read,
 * slots to act, and signals that tell when to read again. Getters mostly return stored fields;
 * refresh and the select slots update those fields and pass choices on to the adapter. A test
 * window is normally driven in this order: set its purpose, show it, let the user choose, then
 * call applyDevicePreferences, which can save the choices and emit joinCall. Capture, playback and
 * timer objects are held as raw pointers whose null state means "not running".
 */
#pragma once

#include "ZemvoAudioVideoSessionManager.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class AudioInfo;
class NPLProxyAdapter;
class QAudioInput;
class QAudioOutput;
class QFile;
class QTimer;
class Settings;

// The devices of calls, for the window: the microphones, speakers and
// cameras listed, the user's choice of each (saved ones applied), the
// start-muted choices of the next call, the texts and purpose of the
// device test shown before a call, the microphone meter and the speaker
// test. Confirming the test emits joinCall with the chosen devices.
// One per program, made by the front controller. GUI thread only.
class AVDeviceSelectionHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList availableMicrophones READ availableMicrophones NOTIFY devicesChanged)
    Q_PROPERTY(QStringList availableSpeakers READ availableSpeakers NOTIFY devicesChanged)
    Q_PROPERTY(QStringList availableCameras READ availableCameras NOTIFY devicesChanged)
    Q_PROPERTY(QStringList cameraDescriptions READ cameraDescriptions NOTIFY devicesChanged)
    Q_PROPERTY(QString defaultMicrophone READ defaultMicrophone NOTIFY devicesChanged)
    Q_PROPERTY(QString defaultSpeaker READ defaultSpeaker NOTIFY devicesChanged)
    Q_PROPERTY(QString selectedMicrophone READ selectedMicrophone NOTIFY selectedMicrophoneChanged)
    Q_PROPERTY(QString selectedSpeaker READ selectedSpeaker NOTIFY selectedSpeakerChanged)
    Q_PROPERTY(QString selectedCamera READ selectedCamera NOTIFY selectedCameraChanged)
    Q_PROPERTY(QString selectedCameraQtName READ selectedCameraQtName NOTIFY selectedCameraQtNameChanged)
    Q_PROPERTY(QString selectedCameraFriendlyName READ selectedCameraFriendlyName NOTIFY selectedCameraFriendlyNameChanged)
    Q_PROPERTY(bool startMicMuted READ startMicMuted WRITE setStartMicMuted NOTIFY startMicMutedChanged)
    Q_PROPERTY(bool startCameraMuted READ startCameraMuted WRITE setStartCameraMuted NOTIFY startCameraMutedChanged)
    Q_PROPERTY(double microphoneAmplitude READ microphoneAmplitude WRITE setMicrophoneAmplitude NOTIFY microphoneAmplitudeChanged)
    Q_PROPERTY(bool microphoneTest READ microphoneTest WRITE setMicrophoneTest NOTIFY microphoneTestChanged)
    Q_PROPERTY(bool speakerTestInProgress READ speakerTestInProgress NOTIFY speakerTestInProgressChanged)
    Q_PROPERTY(double speakerAmplitude READ speakerAmplitude NOTIFY speakerAmplitudeChanged)
    Q_PROPERTY(bool avTestWindowVisible READ avTestWindowVisible WRITE setAvTestWindowVisible NOTIFY avTestWindowVisibleChanged)
    Q_PROPERTY(QString avTestWindowTitle READ avTestWindowTitle WRITE setAvTestWindowTitle NOTIFY avTestWindowTitleChanged)
    Q_PROPERTY(QString avTestWindowSubtitle READ avTestWindowSubtitle WRITE setAvTestWindowSubtitle NOTIFY avTestWindowSubtitleChanged)
    Q_PROPERTY(QString avTestWindowContinueBtnText READ avTestWindowContinueBtnText WRITE setAvTestWindowContinueBtnText NOTIFY avTestWindowContinueBtnTextChanged)
    Q_PROPERTY(bool broadcastCall READ broadcastCall WRITE setBroadcastCall NOTIFY broadcastCallChanged)
    Q_PROPERTY(AVTestContext avTestWindowContext READ avTestWindowContext WRITE setAvTestWindowContext NOTIFY avTestWindowContextChanged)
public:
    // The purpose decides where devices come from: InMeeting uses the calling library's lists and
    // the adapter's choices, the other set purposes use the system's lists and the saved settings.
    // Unknown blocks refresh altogether.
    enum AVTestContext { Unknown = 0, StartCall = 1, JoinCall = 2, StartMeeting = 3, JoinMeeting = 4, InMeeting = 5 };
    Q_ENUM(AVTestContext)

    // Keyed by ZemvoAudioVideoSessionManager::CallingArgs.
    using CallArgs = ZemvoCore::ZemvoAudioVideoSessionManager::Args;

    // `adapter` (not owned) may be null; so may the settings.
    explicit AVDeviceSelectionHelper(NPLProxyAdapter *adapter, QObject *parent = nullptr);
    // Closes a meter that is still running, so the microphone isn't held after the helper is gone.
    ~AVDeviceSelectionHelper() override;

    // The calling adapter comes once the program has made it.
    void setAdapter(NPLProxyAdapter *adapter);
    // Not owned. Without settings, refresh applies no saved or default speaker and microphone, and
    // applyDevicePreferences saves nothing.
    void setSettings(Settings *settings);

    // The window's texts per purpose (translated when the helper is made).
    static QString startCallTitle, callSubtitle, joinCallTitle, startMeetingTitle, joinMeetingTitle, meetingSubtitle,
        joinButtonText, startButtonText;

    QStringList availableMicrophones() const { return m_availableMicrophones; }
    QStringList availableSpeakers() const { return m_availableSpeakers; }
    QStringList availableCameras() const { return m_availableCameras; }
    QStringList cameraDescriptions() const { return m_cameraDescriptions; }
    QString defaultMicrophone() const { return m_defaultMicrophone; }
    QString defaultSpeaker() const { return m_defaultSpeaker; }
    // Not const, because an empty value is fetched from the adapter and stored on the first read;
    // the speaker getter does the same. Neither emits a signal for it.
    QString selectedMicrophone();
    QString selectedSpeaker();
    QString selectedCamera() const;
    QString selectedCameraQtName() const { return m_selectedCameraQtName; }
    QString selectedCameraFriendlyName() const { return m_selectedCameraFriendlyName; }
    bool startMicMuted() const { return m_startMicMuted; }
    void setStartMicMuted(bool value);
    bool startCameraMuted() const { return m_startCameraMuted; }
    void setStartCameraMuted(bool value);
    double microphoneAmplitude() const { return m_microphoneAmplitude; }
    // Called with each new meter level, and open to QML as well. Changes within rounding error are
    // dropped without a signal.
    Q_INVOKABLE void setMicrophoneAmplitude(double value);
    bool microphoneTest() const { return m_microphoneTest; }
    void setMicrophoneTest(bool value);
    bool speakerTestInProgress() const { return m_speakerTestInProgress; }
    double speakerAmplitude() const { return m_speakerAmplitude; }
    bool avTestWindowVisible() const { return m_avTestWindowVisible; }
    // Showing refreshes the devices, and hiding ends the microphone test, both before the change
    // signal.
    void setAvTestWindowVisible(bool value);
    QString avTestWindowTitle() const { return m_avTestWindowTitle; }
    void setAvTestWindowTitle(const QString &value);
    QString avTestWindowSubtitle() const { return m_avTestWindowSubtitle; }
    void setAvTestWindowSubtitle(const QString &value);
    QString avTestWindowContinueBtnText() const { return m_avTestWindowContinueBtnText; }
    void setAvTestWindowContinueBtnText(const QString &value);
    bool broadcastCall() const { return m_broadcastCall; }
    void setBroadcastCall(bool value);
    AVTestContext avTestWindowContext() const { return m_avTestWindowContext; }
    // Only stores the purpose; devices aren't listed again until refresh runs or the window is
    // shown.
    void setAvTestWindowContext(AVTestContext value);

    // An answered one-to-one call: microphone on, camera off, no test.
    void joinWithoutTest();
    // The speaker test's level steps, 50 ms apart.
    static QList<double> speakerLevelPattern();

signals:
    // One signal for six properties: the three lists, the camera descriptions and the two
    // defaults. A listener rereads them all even if only one changed.
    void devicesChanged();
    void selectedMicrophoneChanged();
    void selectedSpeakerChanged();
    void selectedCameraChanged();
    void selectedCameraQtNameChanged();
    void selectedCameraFriendlyNameChanged();
    void microphoneAmplitudeChanged();
    void microphoneTestChanged();
    void speakerAmplitudeChanged();
    void startMicMutedChanged();
    void startCameraMutedChanged();
    void speakerTestInProgressChanged();
    void avTestWindowVisibleChanged();
    void avTestWindowTitleChanged();
    void avTestWindowSubtitleChanged();
    void avTestWindowContinueBtnTextChanged();
    void broadcastCallChanged();
    // The keys present depend on the path: applyDevicePreferences sends five (three devices and
    // two mute flags), joinWithoutTest only the two flags. Look a key up before relying on it.
    void joinCall(QMap<int, QVariant> args);
    void avTestWindowContextChanged();
    // A request rather than a notice: emitting it runs speakerTest later, from the event loop.
    void startSpeakerTest();

public slots:
    // With forceUpdate the lists count as changed, so the selections are settled and
    // devicesChanged is emitted even if the same devices are found.
    void refresh(bool forceUpdate = false);
    void selectMicrophone(QString deviceName);
    void selectSpeaker(QString deviceName);
    // Takes a description from availableCameras, not a Qt device name or the library's name.
    void selectCameraFromDescription(QString description);
    // The three flags are independent: saving the devices, saving the mute choices and starting
    // the call. The test window is hidden and a playing test sound stopped whichever are set.
    void applyDevicePreferences(bool saveDefaults, bool saveStartDefaults, bool startCall);
    void speakerTest();
    void reset();

private:
    // One fresh listing, kept apart from the stored lists so that refresh can compare the two
    // before replacing anything.
    struct Lists
    {
        QStringList microphones, speakers, cameras;
    };
    void translateTexts();
    Lists listLibraryAudio();
    Lists listSystemAudio();
    void listCameras(Lists &lists);
    // These three run after the lists are stored and the camera map is filled, since they check
    // the choices against them. They need a non-null adapter when in a meeting.
    void selectSpeakerAfterRefresh();
    void selectMicrophoneAfterRefresh();
    void selectCameraAfterRefresh();
    void switchMicrophoneTestOff();
    void updateMicrophoneTest();
    void stopMicrophoneCapture();
    void stepSpeakerLevel();
    // Needs a running test: it uses the output and the timer without checking for null.
    void finishSpeakerTest();

    // Both turn null by themselves when the object they watch is destroyed, so they are tested
    // before use and not just once at the start.
    QPointer<NPLProxyAdapter> m_adapter;
    QPointer<Settings> m_settings;
    QStringList m_availableMicrophones;
    QStringList m_availableSpeakers;
    QStringList m_availableCameras;
    QStringList m_cameraDescriptions;
    QString m_defaultMicrophone;
    QString m_defaultSpeaker;
    // Two names of one camera: the Qt device name and the description shown to the user. The
    // description is what gets saved and sent with the call.
    QString m_selectedCameraQtName;
    QString m_selectedCameraFriendlyName;
    // Empty means "not chosen yet", which is the state in which saved settings and defaults apply.
    QString m_selectedMicrophone;
    QString m_selectedSpeaker;
    double m_microphoneAmplitude = 0.0;
    double m_speakerAmplitude = 0.0;
    bool m_microphoneTest = false;
    bool m_startMicMuted = false;
    bool m_startCameraMuted = false;
    bool m_speakerTestInProgress = false;
    bool m_avTestWindowVisible = false;
    // Description -> (calling library's camera name, Qt camera device name).
    QMap<QString, QPair<QString, QString>> m_cameraMap;
    // Created and deleted together, the meter receiving what the input captures. Neither has a
    // parent, so the destructor has to delete them.
    AudioInfo *m_meter = nullptr;
    QAudioInput *m_audioInput = nullptr;
    // True only after the meter was opened, which isn't the same as the two pointers being set.
    bool m_microphoneCaptureRunning = false;
    // Set and cleared together with the timer below; non-null for as long as a speaker test runs.
    // Both have this object as parent.
    QAudioOutput *m_testOutput = nullptr;
    QTimer *m_levelTimer = nullptr;
    QString m_avTestWindowTitle;
    QString m_avTestWindowSubtitle;
    QString m_avTestWindowContinueBtnText;
    bool m_broadcastCall = false;
    AVTestContext m_avTestWindowContext = Unknown;
    // Has no parent and outlives its test: the next test or the destructor closes it and schedules
    // its deletion.
    QFile *m_testSound = nullptr;
    // The next step of the pattern to show, from 0 up to the pattern's length; each speaker test
    // starts it again at 0.
    int m_patternIndex = 0;
    const QList<double> m_speakerLevelPattern;
};
