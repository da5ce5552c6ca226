/*
 * Finds the sound devices and cameras, settles which ones are selected, runs the microphone meter
 * and the speaker test sound, and passes the outcome on to a call. refresh gathers fresh names,
 * compares them with the stored ones and then settles speaker, microphone and camera in turn: in a
 * meeting the adapter decides, otherwise saved settings and defaults do. updateMicrophoneTest
 * brings the capture in line with the test flag and the chosen microphone. The window's purpose
 * has to be set before refresh does anything, and applyDevicePreferences closes the window and the
 * meter before it emits joinCall.
 */
#include "AVDeviceSelectionHelper.h"

#include "AudioDeviceList.h"
#include "AudioInfo.h"
#include "CallWindowLog.h"
#include "EnvironmentMgr.h"
#include "NPLProxyAdapter.h"
#include "Settings.h"

#include <npl/NPLMedia.h>

#include <QAudioInput>
#include <QAudioOutput>
#include <QCameraInfo>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cmath>

using Keys = ZemvoCore::ZemvoAudioVideoSessionManager;

// Stays outside the namespace below because Q_INIT_RESOURCE declares a function that must land in
// the global namespace. The constructor calls it, so the test sound's resource path resolves by
// the time speakerTest opens it.
static void initCallSounds()
{
    Q_INIT_RESOURCE(callsounds);
}

namespace {

const char kTestSound[] = ":/etc/test.wav";
// speakerTest seeks past this many bytes so that the file's header isn't played as samples.
constexpr int kWavHeaderSize = 44;
constexpr int kLevelStepMs = 50;
constexpr int kMeterBackMs = 1000;

// The names of the calling library's records of one kind of sound device.
QStringList libraryDeviceNames(int (*enumerate)(void **, int *))
{
    // Both start out empty, so a failed enumeration yields an empty list rather than reading stray
    // memory.
    void *records = nullptr;
    int count = 0;
    QStringList names;
    // A return of 0 counts as success; a null block is treated like a failure.
    if (enumerate(&records, &count) == 0 && records) {
        const auto *bytes = static_cast<const char *>(records);
        for (int i = 0; i < count; ++i) {
            // Records lie back to back with a fixed stride: the third one (i = 2) starts 2 *
            // NPL_DEVICE_RECORD_SIZE bytes into the block.
            const char *record = bytes + i * NPL_DEVICE_RECORD_SIZE;
            // The name field ends where the description begins. The bounded length keeps a name
            // that fills its field, with no terminating zero, from running on into the
            // description.
            names.append(QString::fromUtf8(record, int(qstrnlen(record, NPL_DEVICE_DESCRIPTION_OFFSET))));
        }
    }
    // Reached after a failure too, so records can still be null here. The names were copied into
    // QStrings above and outlive the block.
    NPLAVAudioDeviceEnumerateFree(records);
    return names;
}

bool fuzzyEqual(double a, double b)
{
    return std::fabs(a - b) * 1000000000000.0 <= std::min(std::fabs(a), std::fabs(b));
}

// The format the meter asks for first: 16-bit mono at 8000 Hz, or 16000 bytes a second.
// updateMicrophoneTest swaps it for the device's nearest one when it isn't supported.
QAudioFormat meterFormat()
{
    QAudioFormat format;
    format.setSampleRate(8000);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec(QStringLiteral("audio/pcm"));
    return format;
}

// The output receives bare samples, since the header is skipped, so channels, rate and sample size
// come from here and not from the file. Replacing the sound file with one in another format means
// changing this too.
QAudioFormat testSoundFormat()
{
    QAudioFormat format;
    format.setChannelCount(2);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleRate(48000);
    format.setSampleSize(16);
    return format;
}

} // namespace

// Shared by the whole program and empty until the first helper is constructed, because
// translateTexts fills them from the constructor.
QString AVDeviceSelectionHelper::startCallTitle;
QString AVDeviceSelectionHelper::callSubtitle;
QString AVDeviceSelectionHelper::joinCallTitle;
QString AVDeviceSelectionHelper::startMeetingTitle;
QString AVDeviceSelectionHelper::joinMeetingTitle;
QString AVDeviceSelectionHelper::meetingSubtitle;
QString AVDeviceSelectionHelper::joinButtonText;
QString AVDeviceSelectionHelper::startButtonText;

// Two bursts of levels with a silent gap: 16 values, 23 zeros, then 14 more, 53 in all. At 50 ms a
// step the second burst begins with step 40, about 2 seconds in, and the pattern ends after about
// 2.65 seconds. The values are timed by hand against the sound, not measured from it, so a
// different sound needs a different pattern.
QList<double> AVDeviceSelectionHelper::speakerLevelPattern()
{
    QList<double> pattern{0, 0, 0.3, 0.6, 0.6, 0.1, 0.6, 0.6, 0.1, 0.6, 0.6, 0.1, 0.1, 0.6, 0.6, 0.1};
    for (int i = 0; i < 23; ++i)
        pattern.append(0);
    pattern << 0.2 << 0.6 << 0.6 << 0.1 << 0.6 << 0.6 << 0.1 << 0.6 << 0.6 << 0.1 << 0.1 << 0.6 << 0.6 << 0.1;
    return pattern;
}

AVDeviceSelectionHelper::AVDeviceSelectionHelper(NPLProxyAdapter *adapter, QObject *parent)
    : QObject(parent), m_adapter(adapter), m_speakerLevelPattern(speakerLevelPattern())
{
    initCallSounds();
    // Registers the argument map with the meta-type system, which queued connections need in order
    // to copy a signal's arguments.
    qRegisterMetaType<CallArgs>();
    translateTexts();
    // Queued, so emitting startSpeakerTest returns before any device is opened; speakerTest runs
    // from the event loop afterwards.
    connect(this, &AVDeviceSelectionHelper::startSpeakerTest, this, &AVDeviceSelectionHelper::speakerTest,
            Qt::QueuedConnection);
}

AVDeviceSelectionHelper::~AVDeviceSelectionHelper()
{
    // The capture writes into the meter, so it has to go first. Neither has a parent, which makes
    // this object responsible for both; a speaker output still playing is a child and is destroyed
    // by QObject after this body.
    delete m_audioInput;
    delete m_meter;
    if (m_testSound) {
        m_testSound->close();
        m_testSound->deleteLater();
    }
}

void AVDeviceSelectionHelper::translateTexts()
{
    // The same context string has to appear in the translation files; a text with no entry there
    // comes back in English.
    const char *context = "AVDeviceSelectionHelper";
    startCallTitle = QCoreApplication::translate(context, "Start Call");
    callSubtitle = QCoreApplication::translate(context, "Your audio and video are not showing in the call yet");
    joinCallTitle = QCoreApplication::translate(context, "Join Call");
    startMeetingTitle = QCoreApplication::translate(context, "Start Meeting");
    joinMeetingTitle = QCoreApplication::translate(context, "Join Meeting");
    meetingSubtitle = QCoreApplication::translate(context, "Your audio and video are not showing in the meeting yet");
    joinButtonText = QCoreApplication::translate(context, "Join");
    startButtonText = QCoreApplication::translate(context, "Start");
}

void AVDeviceSelectionHelper::setAdapter(NPLProxyAdapter *adapter)
{
    m_adapter = adapter;
}

void AVDeviceSelectionHelper::setSettings(Settings *settings)
{
    m_settings = settings;
}

// ---- properties ----

QString AVDeviceSelectionHelper::selectedMicrophone()
{
    // Filled on first use from the adapter and kept from then on, so later changes on the
    // adapter's side don't show here by themselves. In a meeting, refresh rereads them.
    if (m_selectedMicrophone.isEmpty() && m_adapter)
        m_selectedMicrophone = m_adapter->selectedMicrophone();
    return m_selectedMicrophone;
}

QString AVDeviceSelectionHelper::selectedSpeaker()
{
    if (m_selectedSpeaker.isEmpty() && m_adapter)
        m_selectedSpeaker = m_adapter->selectedSpeaker();
    return m_selectedSpeaker;
}

QString AVDeviceSelectionHelper::selectedCamera() const
{
    // Asked afresh each time, unlike the microphone and speaker. This is the calling library's
    // name for the camera, not the description the lists show.
    return m_adapter ? m_adapter->selectedCamera() : QString();
}

void AVDeviceSelectionHelper::setStartMicMuted(bool value)
{
    if (m_startMicMuted == value)
        return;
    m_startMicMuted = value;
    emit startMicMutedChanged();
}

void AVDeviceSelectionHelper::setStartCameraMuted(bool value)
{
    if (m_startCameraMuted == value)
        return;
    m_startCameraMuted = value;
    emit startCameraMutedChanged();
}

void AVDeviceSelectionHelper::setMicrophoneAmplitude(double value)
{
    if (fuzzyEqual(m_microphoneAmplitude, value))
        return;
    m_microphoneAmplitude = value;
    emit microphoneAmplitudeChanged();
}

void AVDeviceSelectionHelper::setMicrophoneTest(bool value)
{
    if (m_microphoneTest == value)
        return;
    m_microphoneTest = value;
    // The capture is started or stopped before the signal goes out, so listeners find the meter
    // already in its new state.
    updateMicrophoneTest();
    emit microphoneTestChanged();
}

void AVDeviceSelectionHelper::setAvTestWindowVisible(bool value)
{
    if (m_avTestWindowVisible == value)
        return;
    // Set the window's purpose first: with it still Unknown the refresh below returns without
    // listing anything. The refresh is forced so that the selection is settled again on each
    // opening, even when the devices are unchanged.
    m_avTestWindowVisible = value;
    if (value)
        refresh(true);
    else if (m_microphoneTest)
        switchMicrophoneTestOff();
    emit avTestWindowVisibleChanged();
}

void AVDeviceSelectionHelper::setAvTestWindowTitle(const QString &value)
{
    if (m_avTestWindowTitle == value)
        return;
    m_avTestWindowTitle = value;
    emit avTestWindowTitleChanged();
}

void AVDeviceSelectionHelper::setAvTestWindowSubtitle(const QString &value)
{
    if (m_avTestWindowSubtitle == value)
        return;
    m_avTestWindowSubtitle = value;
    emit avTestWindowSubtitleChanged();
}

void AVDeviceSelectionHelper::setAvTestWindowContinueBtnText(const QString &value)
{
    if (m_avTestWindowContinueBtnText == value)
        return;
    m_avTestWindowContinueBtnText = value;
    emit avTestWindowContinueBtnTextChanged();
}

void AVDeviceSelectionHelper::setBroadcastCall(bool value)
{
    if (m_broadcastCall == value)
        return;
    m_broadcastCall = value;
    emit broadcastCallChanged();
}

void AVDeviceSelectionHelper::setAvTestWindowContext(AVTestContext value)
{
    if (m_avTestWindowContext == value)
        return;
    m_avTestWindowContext = value;
    emit avTestWindowContextChanged();
}

// Emits without checking whether the test was on, so the callers test m_microphoneTest first.
// Outside a meeting the capture is closed and the level drops to 0 before the signal.
void AVDeviceSelectionHelper::switchMicrophoneTestOff()
{
    m_microphoneTest = false;
    updateMicrophoneTest();
    emit microphoneTestChanged();
}

// ---- the lists ----

AVDeviceSelectionHelper::Lists AVDeviceSelectionHelper::listLibraryAudio()
{
    Lists lists;
    lists.microphones = libraryDeviceNames(&NPLAVAudioInEnumerate);
    lists.speakers = libraryDeviceNames(&NPLAVAudioOutEnumerate);
    // The library's list marks no default, so its first entry is taken as one. An empty list
    // leaves the earlier default in place.
    if (!lists.microphones.isEmpty())
        m_defaultMicrophone = lists.microphones.first();
    if (!lists.speakers.isEmpty())
        m_defaultSpeaker = lists.speakers.first();
    return lists;
}

// Used outside meetings. Here the system flags the default itself, which need not be the first
// entry; when no entry is flagged, the earlier default stays.
AVDeviceSelectionHelper::Lists AVDeviceSelectionHelper::listSystemAudio()
{
    Lists lists;
    for (const AudioDeviceEntry &entry : AudioDeviceList::entries(QAudio::AudioInput)) {
        lists.microphones.append(entry.name);
        if (entry.isDefault)
            m_defaultMicrophone = entry.name;
    }
    for (const AudioDeviceEntry &entry : AudioDeviceList::entries(QAudio::AudioOutput)) {
        lists.speakers.append(entry.name);
        if (entry.isDefault)
            m_defaultSpeaker = entry.name;
    }
    return lists;
}

// Cameras as the system lists them; the calling library's name of each is
// the last one it gives for that description.
void AVDeviceSelectionHelper::listCameras(Lists &lists)
{
    // Uses the adapter without a null check, which refresh has already made. The pairs are
    // (library name, description).
    const QList<QPair<QString, QString>> library = m_adapter->cameraList();
    for (const QCameraInfo &camera : QCameraInfo::availableCameras()) {
        const QString description = camera.description();
        lists.cameras.append(description);
        QString nplName;
        for (const auto &[name, text] : library) {
            if (text == description)
                nplName = name;
        }
        // Keyed by description, so two cameras with the same description share one entry and the
        // later one wins, though the list shows both. The library name stays empty when the
        // library doesn't know the camera, and callers must check for that before passing it on.
        m_cameraMap.insert(description, {nplName, camera.deviceName()});
    }
}

void AVDeviceSelectionHelper::refresh(bool forceUpdate)
{
    if (!m_adapter || m_avTestWindowContext == Unknown)
        return;
    const bool inMeeting = m_avTestWindowContext == InMeeting;
    // Rebuilt on each pass, even one that returns early below, so Qt device names stay current
    // when the visible lists don't change.
    m_cameraMap.clear();
    Lists lists = inMeeting ? listLibraryAudio() : listSystemAudio();
    listCameras(lists);
    // The comparison minds order as well as content: the same devices listed in another order
    // count as a change.
    const bool changed = forceUpdate || lists.microphones != m_availableMicrophones ||
                         lists.speakers != m_availableSpeakers || lists.cameras != m_availableCameras;
    bool skipToMicrophone = false;
    if (changed) {
        m_availableMicrophones = lists.microphones;
        m_availableSpeakers = lists.speakers;
        m_availableCameras = lists.cameras;
        qCInfo(lcCallWindow) << "[VV AV Selection] available microphones" << m_availableMicrophones;
        qCInfo(lcCallWindow) << "[VV AV Selection] available speakers" << m_availableSpeakers;
        qCInfo(lcCallWindow) << "[VV AV Selection] available sameras" << m_availableCameras;
    } else if (!m_selectedCameraFriendlyName.isEmpty() && !m_selectedSpeaker.isEmpty() &&
               !m_selectedMicrophone.isEmpty()) {
        // Nothing changed and all three choices exist, so outside a meeting there is nothing to
        // settle and devicesChanged isn't emitted. In a meeting the choice may have moved on the
        // adapter's side, so it is read again: the speaker here, microphone and camera below.
        if (!inMeeting)
            return;
        m_selectedSpeaker = m_adapter->selectedSpeaker();
        skipToMicrophone = true;
    }
    if (!skipToMicrophone)
        selectSpeakerAfterRefresh();
    selectMicrophoneAfterRefresh();
    selectCameraAfterRefresh();
    // Filled once and then kept until reset, so this list doesn't follow cameras plugged in later,
    // while m_availableCameras does.
    if (m_cameraDescriptions.isEmpty()) {
        for (const QCameraInfo &camera : QCameraInfo::availableCameras())
            m_cameraDescriptions.append(camera.description());
    }
    emit devicesChanged();
}

void AVDeviceSelectionHelper::selectSpeakerAfterRefresh()
{
    // During a meeting the adapter's speaker is taken as it is, without checking it against the
    // list.
    if (m_avTestWindowContext == InMeeting) {
        m_selectedSpeaker = m_adapter->selectedSpeaker();
        return;
    }
    // The saved speaker counts only while it is plugged in. With "Headset" saved but only
    // "Speakers" and "HDMI" listed, the system default is used instead. A choice already made is
    // left alone.
    if (m_selectedSpeaker.isEmpty() && m_settings) {
        const QString preferred = m_settings->avPreferredSpeakerDevice();
        m_selectedSpeaker =
            !preferred.isEmpty() && m_availableSpeakers.contains(preferred) ? preferred : m_defaultSpeaker;
    }
    // A chosen speaker that has disappeared gives way to the first one listed. With an empty list
    // the old name is kept, since there is nothing to replace it with.
    if (!m_selectedSpeaker.isEmpty() && !m_availableSpeakers.contains(m_selectedSpeaker) &&
        !m_availableSpeakers.isEmpty())
        m_selectedSpeaker = m_availableSpeakers.first();
}

// Follows the same steps as the speaker, but a new choice also has to reach the meter:
// updateMicrophoneTest reopens the capture on that device, or just resets the level when the test
// is off.
void AVDeviceSelectionHelper::selectMicrophoneAfterRefresh()
{
    if (m_avTestWindowContext == InMeeting) {
        m_selectedMicrophone = m_adapter->selectedMicrophone();
        return;
    }
    if (m_selectedMicrophone.isEmpty() && m_settings) {
        const QString preferred = m_settings->avPreferredMicDevice();
        m_selectedMicrophone =
            !preferred.isEmpty() && m_availableMicrophones.contains(preferred) ? preferred : m_defaultMicrophone;
        if (!m_selectedMicrophone.isEmpty())
            updateMicrophoneTest();
    }
    if (!m_selectedMicrophone.isEmpty() && !m_availableMicrophones.contains(m_selectedMicrophone) &&
        !m_availableMicrophones.isEmpty()) {
        m_selectedMicrophone = m_availableMicrophones.first();
        updateMicrophoneTest();
    }
}

void AVDeviceSelectionHelper::selectCameraAfterRefresh()
{
    if (m_avTestWindowContext == InMeeting) {
        // The adapter reports the library's name while the window shows descriptions, so the name
        // is looked up in the camera list. Without a match the earlier description stays.
        const QString current = m_adapter->selectedCamera();
        for (const auto &[name, description] : m_adapter->cameraList()) {
            if (name == current) {
                m_selectedCameraFriendlyName = description;
                break;
            }
        }
        return;
    }
    // Set when no usable camera is chosen: the chosen one is gone, the saved one isn't plugged in,
    // or there are no settings to ask.
    bool lost = false;
    if (!m_selectedCameraFriendlyName.isEmpty()) {
        lost = !m_cameraMap.contains(m_selectedCameraFriendlyName);
    } else if (m_settings) {
        const QString preferred = m_settings->avPreferredCameraDevice();
        if (!preferred.isEmpty() && m_availableCameras.contains(preferred)) {
            m_selectedCameraFriendlyName = preferred;
            if (m_cameraMap.contains(preferred)) {
                const auto &[nplName, qtName] = m_cameraMap.value(preferred);
                m_selectedCameraQtName = qtName;
                // A camera the library doesn't list can still be picked for the preview by its Qt
                // name; the adapter is just not told.
                if (!nplName.isEmpty())
                    m_adapter->selectCamera(nplName);
                emit selectedCameraQtNameChanged();
            }
        }
        lost = m_selectedCameraFriendlyName.isEmpty();
    } else {
        lost = true;
    }
    if (lost && !m_cameraMap.isEmpty()) {
        // The map is sorted by description, so the fallback is the first in that order, not the
        // system's first: of "Webcam" and "Integrated", "Integrated" is taken. With no camera at
        // all the old values stay.
        m_selectedCameraFriendlyName = m_cameraMap.firstKey();
        m_selectedCameraQtName = m_cameraMap.first().second;
    }
}

// ---- choices ----

void AVDeviceSelectionHelper::selectMicrophone(QString deviceName)
{
    // Learns the current device first, so choosing the one already in use sends nothing to the
    // adapter and emits nothing.
    if (m_selectedMicrophone.isEmpty() && m_adapter)
        m_selectedMicrophone = m_adapter->selectedMicrophone();
    if (deviceName != m_selectedMicrophone) {
        m_selectedMicrophone = deviceName;
        if (m_adapter)
            m_adapter->selectMicrophone(deviceName);
        emit selectedMicrophoneChanged();
    }
    // Runs even when the device is the same, which reopens a running meter on it.
    updateMicrophoneTest();
}

void AVDeviceSelectionHelper::selectSpeaker(QString deviceName)
{
    if (m_selectedSpeaker.isEmpty() && m_adapter)
        m_selectedSpeaker = m_adapter->selectedSpeaker();
    if (deviceName == m_selectedSpeaker)
        return;
    m_selectedSpeaker = deviceName;
    if (m_adapter)
        m_adapter->selectSpeaker(deviceName);
    emit selectedSpeakerChanged();
}

void AVDeviceSelectionHelper::selectCameraFromDescription(QString description)
{
    // Only cameras found by the last refresh can be chosen; any other description is ignored.
    if (!m_cameraMap.contains(description))
        return;
    const auto &[nplName, qtName] = m_cameraMap.value(description);
    m_selectedCameraQtName = qtName;
    m_selectedCameraFriendlyName = description;
    if (m_adapter && !nplName.isEmpty())
        m_adapter->selectCamera(nplName);
    emit selectedCameraQtNameChanged();
}

void AVDeviceSelectionHelper::applyDevicePreferences(bool saveDefaults, bool saveStartDefaults, bool startCall)
{
    qCInfo(lcCallWindow) << "[VV AV Selection] apply device preferences "
                         << "save device defaults: " << saveDefaults << "save start defaults:" << saveStartDefaults
                         << "start call:" << startCall;
    if (m_avTestWindowVisible) {
        // The setter's closing steps are repeated here, so the meter lets go of the microphone
        // before a call can open it.
        m_avTestWindowVisible = false;
        if (m_microphoneTest)
            switchMicrophoneTestOff();
        emit avTestWindowVisibleChanged();
    }
    if (m_settings) {
        if (saveDefaults) {
            m_settings->setAvPreferredMicDevice(m_selectedMicrophone);
            m_settings->setAvPreferredCameraDevice(m_selectedCameraFriendlyName);
            m_settings->setAvPreferredSpeakerDevice(m_selectedSpeaker);
        }
        // Saved before the check below may force the camera off, so the stored preference remains
        // the user's own choice and not the limit of this environment.
        if (saveStartDefaults) {
            m_settings->setAvJoinMicMuted(m_startMicMuted);
            m_settings->setAvJoinCameraMuted(m_startCameraMuted);
        }
    }
    if (startCall) {
        const EnvironmentMgr *environment = EnvironmentMgr::instance();
        if (environment && !environment->canVideoCall())
            m_startCameraMuted = true;
        // The adapter keeps what the call opens, so the call's settings show
        // it (a default taken at refresh was only stored here).
        if (m_adapter) {
            // An empty name means nothing was chosen, and the adapter then keeps the device it
            // has.
            if (!m_selectedMicrophone.isEmpty())
                m_adapter->selectMicrophone(m_selectedMicrophone);
            if (!m_selectedSpeaker.isEmpty())
                m_adapter->selectSpeaker(m_selectedSpeaker);
        }
        emit joinCall({{Keys::MicrophoneDevice, m_selectedMicrophone},
                       {Keys::StartMicMuted, m_startMicMuted},
                       {Keys::CameraDescription, m_selectedCameraFriendlyName},
                       {Keys::StartCameraMuted, m_startCameraMuted},
                       {Keys::SpeakerDevice, m_selectedSpeaker}});
    }
    // Stopping sends a state notice that leads to finishSpeakerTest, which releases the output.
    // The window is hidden by then, so the delayed step there doesn't bring the meter back.
    if (m_testOutput)
        m_testOutput->stop();
}

void AVDeviceSelectionHelper::joinWithoutTest()
{
    // Sends no device keys and leaves the stored choices and mute flags as they are. The receiver
    // must cope with a map that holds just these two entries.
    emit joinCall({{Keys::StartMicMuted, false}, {Keys::StartCameraMuted, true}});
}

void AVDeviceSelectionHelper::reset()
{
    m_availableSpeakers.clear();
    m_availableCameras.clear();
    m_cameraDescriptions.clear();
    m_defaultMicrophone.clear();
    m_defaultSpeaker.clear();
    m_selectedCameraQtName.clear();
    m_selectedCameraFriendlyName.clear();
    // Empty selections are what make the getters ask the adapter and the next refresh consult the
    // saved settings again.
    m_selectedMicrophone.clear();
    m_selectedSpeaker.clear();
    m_microphoneAmplitude = 0.0;
    m_speakerAmplitude = 0.0;
    m_microphoneTest = false;
    m_startMicMuted = false;
    m_startCameraMuted = false;
    m_speakerTestInProgress = false;
    m_cameraMap.clear();
    m_avTestWindowTitle.clear();
    m_avTestWindowSubtitle.clear();
    m_avTestWindowContinueBtnText.clear();
    // From here refresh returns at once until a purpose is set again.
    m_avTestWindowContext = Unknown;
    // Sent after all fields are cleared, so a listener that reads several properties at the first
    // signal doesn't see a mix of old and new values.
    emit devicesChanged();
    emit selectedMicrophoneChanged();
    emit selectedSpeakerChanged();
    emit selectedCameraChanged();
    emit selectedCameraQtNameChanged();
    emit selectedCameraFriendlyNameChanged();
    emit microphoneAmplitudeChanged();
    emit microphoneTestChanged();
    emit speakerAmplitudeChanged();
    emit startMicMutedChanged();
    emit startCameraMutedChanged();
    emit speakerTestInProgressChanged();
    emit avTestWindowTitleChanged();
    emit avTestWindowSubtitleChanged();
    emit avTestWindowContinueBtnTextChanged();
}

// ---- the microphone meter ----

void AVDeviceSelectionHelper::updateMicrophoneTest()
{
    // In a meeting the meter isn't touched at all, neither opened nor closed.
    if (m_avTestWindowContext == InMeeting)
        return;
    if (!m_microphoneTest) {
        stopMicrophoneCapture();
        m_microphoneAmplitude = 0.0;
        emit microphoneAmplitudeChanged();
        return;
    }
    QAudioFormat format = meterFormat();
    if (m_selectedMicrophone.isEmpty()) {
        // The default is known only after a listing, so one is made now if none has been. That
        // refresh can call back into this method; a capture it opens is closed again below before
        // a new one is made.
        if (m_defaultMicrophone.isEmpty())
            refresh(false);
        m_selectedMicrophone = m_defaultMicrophone;
    }
    const QAudioDeviceInfo device = AudioDeviceList::find(QAudio::AudioInput, m_selectedMicrophone);
    // The old capture is closed before a new one is opened, which also makes this the way to move
    // the meter to another device.
    stopMicrophoneCapture();
    if (device.isNull() || m_audioInput || m_meter) {
        qCWarning(lcCallWindow) << "[VV AV Selection] error, couldn't find mic from string";
        return;
    }
    // The format has to be final before the meter is built, because the meter and the capture must
    // read the samples the same way.
    if (!device.isFormatSupported(format))
        format = device.nearestFormat(format);
    m_meter = new AudioInfo(format);
    AudioInfo *meter = m_meter;
    // The meter itself is the context object, so the connection ends with it and the captured
    // pointer can't outlive it.
    connect(meter, &AudioInfo::update, meter, [this, meter] { setMicrophoneAmplitude(meter->level()); },
            Qt::DirectConnection);
    m_audioInput = new QAudioInput(device, format);
    if (m_meter->open(QIODevice::ReadWrite)) {
        // Tells stopMicrophoneCapture that there is something to stop. If the meter couldn't be
        // opened the flag stays false, and both objects are simply deleted at the next stop.
        m_microphoneCaptureRunning = true;
        m_audioInput->start(m_meter);
    } else {
        qCWarning(lcCallWindow) << "[VV AV Selection] error, couldn't open mic";
    }
}

void AVDeviceSelectionHelper::stopMicrophoneCapture()
{
    // Makes repeated calls harmless: the two objects are created and destroyed as a pair.
    if (!m_audioInput || !m_meter)
        return;
    if (m_microphoneCaptureRunning) {
        // The capture stops before the meter closes, so no samples are written to a closed device;
        // the deletes below keep the same order.
        m_audioInput->stop();
        m_meter->close();
        m_microphoneCaptureRunning = false;
    }
    delete m_audioInput;
    delete m_meter;
    m_audioInput = nullptr;
    m_meter = nullptr;
}

// ---- the speaker test ----

// Plays the test sound on the chosen speaker while the level bar steps
// through its pattern. It returns at once: the end of playback (or a stop)
// finishes the test from the output's state notice, so nothing waits in a
// nested event loop that a quit or this object's end could break into.
void AVDeviceSelectionHelper::speakerTest()
{
    // A non-null output is the mark of a running test; finishSpeakerTest clears it.
    if (m_testOutput) {
        qCInfo(lcCallWindow) << "[VV AV Selection] the test sound is already playing";
        return;
    }
    if (m_microphoneTest && !m_selectedSpeaker.isEmpty() && m_selectedSpeaker == m_selectedMicrophone) {
        switchMicrophoneTestOff();
        return;
    }
    // The last test's file is kept until now, or until the destructor. A new one starts at the
    // beginning without having to be rewound.
    if (m_testSound) {
        m_testSound->close();
        m_testSound->deleteLater();
    }
    m_testSound = new QFile(QString::fromLatin1(kTestSound));
    if (!m_testSound->isOpen() && !m_testSound->open(QIODevice::ReadOnly)) {
        qCWarning(lcCallWindow) << "[VV AV Selection] error opening test WAV";
        return;
    }
    QAudioFormat format = testSoundFormat();
    if (m_selectedSpeaker.isEmpty())
        m_selectedSpeaker = m_defaultSpeaker;
    // The meter is closed while the sound plays; finishSpeakerTest arranges its return.
    if (m_microphoneTest)
        switchMicrophoneTestOff();
    qCInfo(lcCallWindow) << "[VV AV Selection] testing speaker device: " << m_selectedSpeaker;
    const QAudioDeviceInfo device = AudioDeviceList::find(QAudio::AudioOutput, m_selectedSpeaker);
    if (device.isNull()) {
        qCWarning(lcCallWindow) << "[VV AV Selection] unable to find speaker to test";
        return;
    }
    if (!device.isFormatSupported(format)) {
        qCInfo(lcCallWindow) << "[VV AV Selection] Default format not supported, trying to use the nearest.";
        format = device.preferredFormat();
    }
    m_testOutput = new QAudioOutput(device, format, this);
    m_speakerTestInProgress = true;
    emit speakerTestInProgressChanged();
    m_levelTimer = new QTimer(this);
    m_levelTimer->setInterval(kLevelStepMs);
    m_patternIndex = 0;
    connect(m_levelTimer, &QTimer::timeout, this, &AVDeviceSelectionHelper::stepSpeakerLevel);
    m_levelTimer->start();
    QAudioOutput *output = m_testOutput;
    // Connected before start, so that a notice sent during start isn't missed.
    connect(output, &QAudioOutput::stateChanged, this, [this, output](QAudio::State state) {
        qCInfo(lcCallWindow) << "[VV AV Selection] audio state:" << state;
        // Idle means that the file has run out of samples, Stopped that stop was called or the
        // device failed; both end the test. Comparing with m_testOutput ignores a notice from an
        // output that has since been replaced.
        if (output == m_testOutput && (state == QAudio::StoppedState || state == QAudio::IdleState))
            finishSpeakerTest();
    });
    if (m_testSound->size() > kWavHeaderSize)
        m_testSound->seek(kWavHeaderSize);
    output->start(m_testSound);
    // The second condition keeps the test from being finished twice, when a notice during start
    // has already cleared m_testOutput.
    if (output->state() == QAudio::StoppedState && m_testOutput == output)
        finishSpeakerTest(); // the device refused at once: no notice follows
}

void AVDeviceSelectionHelper::stepSpeakerLevel()
{
    // Once all 53 steps are shown the timer keeps firing without effect, and the last level, 0.1,
    // stays until finishSpeakerTest sets it to 0.
    if (m_patternIndex >= m_speakerLevelPattern.size())
        return;
    m_speakerAmplitude = m_speakerLevelPattern.at(m_patternIndex++);
    emit speakerAmplitudeChanged();
}

void AVDeviceSelectionHelper::finishSpeakerTest()
{
    // Disconnected first, so no further notice can enter here again. Deletion is deferred because
    // this usually runs inside a signal of that very output.
    m_testOutput->disconnect(this);
    m_testOutput->deleteLater();
    m_levelTimer->stop(); // a step already due must not light the bar again
    m_levelTimer->deleteLater();
    // Cleared before the signals below, so a listener may ask for a new test straight away.
    m_testOutput = nullptr;
    m_levelTimer = nullptr;
    m_speakerAmplitude = 0.0;
    // The meter comes back only while the test window still shows: a hidden
    // window leaves the microphone closed.
    QTimer::singleShot(kMeterBackMs, this, [this] {
        // Checked when the delay ends, not when the sound does: a meter switched on in the
        // meantime is left running, and a window closed in the meantime keeps it off.
        if (!m_microphoneTest && m_avTestWindowVisible) {
            m_microphoneTest = true;
            updateMicrophoneTest();
            emit microphoneTestChanged();
        }
    });
    m_speakerTestInProgress = false;
    emit speakerTestInProgressChanged();
    emit speakerAmplitudeChanged();
}
