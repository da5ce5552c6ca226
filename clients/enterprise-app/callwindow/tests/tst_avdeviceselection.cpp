// The call devices against a PulseAudio server of the test's own: the
// lists and choices, the saved choices, the microphone meter fed through
// a pipe source, the speaker test heard on a null sink's monitor.
#include "AVDeviceSelectionHelper.h"
#include "AudioDeviceList.h"
#include "AudioInfo.h"
#include "EnvironmentMgr.h"
#include "NPLProxyAdapter.h"
#include "PrivateSoundServer.h"
#include "Settings.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoSettings.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <memory>

using Keys = ZemvoCore::ZemvoAudioVideoSessionManager;
using H = AVDeviceSelectionHelper;

namespace {

// Builds a PCM format at a fixed 8000 Hz, so the rows of meterLevels_data() differ only in sample
// size, type, byte order and channel count.
QAudioFormat format(int size, QAudioFormat::SampleType type, QAudioFormat::Endian order = QAudioFormat::LittleEndian,
                    int channels = 1)
{
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(channels);
    f.setSampleSize(size);
    f.setSampleType(type);
    f.setByteOrder(order);
    f.setCodec(QStringLiteral("audio/pcm"));
    return f;
}

// Lays the values out as raw bytes in the requested order, whatever the byte order of the machine
// running the test. T fixes the sample width, so callers name it explicitly.
template <typename T> QByteArray samples(std::initializer_list<T> values, bool bigEndian = false)
{
    QByteArray bytes;
    for (T value : values) {
        T stored = bigEndian ? qToBigEndian(value) : qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char *>(&stored), sizeof(T));
    }
    return bytes;
}

// The bits travel through a quint32, so that a byte swap never works on a float value: 0.5f is
// 0x3F000000 and is stored as 00 00 00 3F.
QByteArray floats(std::initializer_list<float> values)
{
    QByteArray bytes;
    for (float value : values) {
        quint32 raw;
        std::memcpy(&raw, &value, sizeof(raw));
        raw = qToLittleEndian(raw);
        bytes.append(reinterpret_cast<const char *>(&raw), sizeof(raw));
    }
    return bytes;
}

// Records a sink's monitor while it lives; the loudest sample heard.
class MonitorRecorder
{
public:
    // Rate and channel count match the null sinks that PrivateSoundServer loads. The wait covers
    // the start of the process, not the arrival of its first samples.
    explicit MonitorRecorder(const QString &source)
    {
        m_parec.start(QStringLiteral("parec"), {"-d", source, "--format=s16le", "--rate=48000", "--channels=2",
                                                 "--raw", "--latency-msec=20"});
        m_parec.waitForStarted(10000);
    }
    ~MonitorRecorder()
    {
        // Recording has no end of its own, so the process is killed; the wait keeps QProcess from
        // being destroyed while it still runs.
        m_parec.kill();
        m_parec.waitForFinished(10000);
    }
    int peak()
    {
        // Output is collected across calls and scanned from the beginning each time, so the peak
        // can only stay or rise. Both channels count alike. The loop condition leaves out a
        // trailing odd byte, and widening to int before abs() lets -32768 become 32768.
        m_bytes += m_parec.readAllStandardOutput();
        int loudest = 0;
        for (int i = 0; i + 1 < m_bytes.size(); i += 2)
            loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(m_bytes.constData() + i))));
        return loudest;
    }

private:
    QProcess m_parec;
    QByteArray m_bytes;
};

} // namespace

// One sound server and one data folder serve the whole run, while the settings, adapter and helper
// are rebuilt around each test. A test that changes the server's devices must therefore put them
// back for those that follow.
class TestAVDeviceSelection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void meterLevels_data();
    void meterLevels();
    void uniqueNames_data();
    void uniqueNames();

    void listsTheSoundServersDevices();
    void savedChoicesApplyWhenAttached();
    void unchangedRefreshIsSilent();
    void startCallCarriesTheChoices();
    void startMutedFlagsSignalOnChange();
    void meterFollowsThePipeSource();
    void unpluggedMicrophoneFallsBack();
    void speakerTestPlaysOnTheChosenSpeaker();
    void speakerTestYieldsToASharedDevice();
    void noAdapterOrPurposeListsNothing();

private:
    PrivateSoundServer m_sound;
    QTemporaryDir m_data;
    std::unique_ptr<ZemvoSettings> m_store;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<NPLProxyAdapter> m_adapter;
    std::unique_ptr<H> m_helper;
};

void TestAVDeviceSelection::initTestCase()
{
    // Comes before any use of audio devices, because start() also sets PULSE_SERVER for this
    // process.
    QVERIFY(m_sound.start());
    QVERIFY(m_data.isValid());
    setupDataDirectories(m_data.path() + "/data");
}

void TestAVDeviceSelection::init()
{
    // Each test opens its settings over the same data folder, so the three preferred devices are
    // emptied below to keep a choice saved by one test out of the next.
    m_store = std::make_unique<ZemvoSettings>(m_data.path() + "/data");
    m_settings = std::make_unique<Settings>(m_store.get());
    m_settings->setAvPreferredMicDevice(QString());
    m_settings->setAvPreferredSpeakerDevice(QString());
    m_settings->setAvPreferredCameraDevice(QString());
    m_adapter = std::make_unique<NPLProxyAdapter>();
    m_helper = std::make_unique<H>(m_adapter.get());
    m_helper->setSettings(m_settings.get());
}

void TestAVDeviceSelection::cleanup()
{
    // Tears down in reverse order of creation: the helper was given raw pointers to the adapter
    // and settings, and the settings one to the store. Some tests also call this and init()
    // themselves to start afresh for each case.
    m_helper.reset();
    m_adapter.reset();
    m_settings.reset();
    m_store.reset();
}

void TestAVDeviceSelection::meterLevels_data()
{
    // Each row gives a block, the maximum the meter must report for the format, and the expected
    // level, which is the largest sample magnitude as a share of full scale.
    QTest::addColumn<QAudioFormat>("format");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<quint32>("maxAmplitude");
    QTest::addColumn<double>("level");
    const auto s16 = format(16, QAudioFormat::SignedInt);
    QTest::newRow("silence") << s16 << samples<qint16>({0, 0, 0, 0}) << 32767u << 0.0;
    QTest::newRow("full scale") << s16 << samples<qint16>({0, 32767, -5}) << 32767u << 1.0;
    // The magnitude 32768 lies one above the reported maximum; the expected level is still 1.0,
    // within the tolerance meterLevels() allows.
    QTest::newRow("most negative") << s16 << samples<qint16>({-32768, 3}) << 32767u << 1.0;
    // The loudest sample sits in the second channel of the first frame, so a meter reading just
    // the first channel would report 100 / 32767 at most.
    QTest::newRow("half, stereo") << format(16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian, 2)
                                  << samples<qint16>({100, -16384, 0, 200}) << 32767u << 16384.0 / 32767;
    // The bytes are 16, 128 and 51. Unsigned samples are measured from zero, not from the
    // midpoint, so 128 gives 128 / 255, about 0.502.
    QTest::newRow("8-bit unsigned") << format(8, QAudioFormat::UnSignedInt) << QByteArray("\x10\x80\x33", 3)
                                    << 255u << 128.0 / 255;
    // 0xc0 is -64 as a signed byte and outweighs 0x10, which is 16, giving 64 / 127.
    QTest::newRow("8-bit signed") << format(8, QAudioFormat::SignedInt) << QByteArray("\x10\xc0", 2) << 127u
                                  << 64.0 / 127;
    QTest::newRow("16-bit unsigned, big-endian")
        << format(16, QAudioFormat::UnSignedInt, QAudioFormat::BigEndian) << samples<quint16>({1000, 65535}, true)
        << 65535u << 1.0;
    // The reported maximum is that of a 32-bit integer, yet the level is the plain magnitude of
    // the float: -0.5 gives 0.5.
    QTest::newRow("32-bit float") << format(32, QAudioFormat::Float) << floats({0.25f, -0.5f}) << 2147483647u
                                  << 0.5;
    // Three bytes hold one whole sample, 100, and half of another. The stray byte must not affect
    // the level, though write() still has to report all three as taken.
    QTest::newRow("a partial frame is left out")
        << s16 << samples<qint16>({100}).append('\x7f') << 32767u << 100.0 / 32767;
    // An unsupported sample size reports a maximum of 0 and a level of 0 even for nonzero bytes.
    QTest::newRow("24-bit: no level") << format(24, QAudioFormat::SignedInt) << QByteArray(6, '\x7f') << 0u << 0.0;
}

void TestAVDeviceSelection::meterLevels()
{
    QFETCH(QAudioFormat, format);
    QFETCH(QByteArray, block);
    QFETCH(quint32, maxAmplitude);
    QFETCH(double, level);
    AudioInfo meter(format);
    QVERIFY(meter.open(QIODevice::ReadWrite));
    QSignalSpy updates(&meter, &AudioInfo::update);
    QCOMPARE(meter.maxAmplitude(), maxAmplitude);
    QCOMPARE(meter.write(block), qint64(block.size()));
    // One write gives one update, even for a silent block or an unsupported format, as the rows
    // run through here include both.
    QCOMPARE(updates.count(), 1);
    QVERIFY2(std::fabs(meter.level() - level) < 1e-4, qPrintable(QString::number(meter.level())));
    // The meter only consumes audio, so reading from it yields no bytes although it is open for
    // both directions.
    char unused[4];
    QCOMPARE(meter.read(unused, sizeof(unused)), qint64(0));
}

void TestAVDeviceSelection::uniqueNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("three alike") << QStringList{"Out", "Out", "Out"} << QStringList{"Out", "Out(1)", "Out(2)"};
    // The second entry already bears the name the third would get first, so the numbering has to
    // move on to 2.
    QTest::newRow("a suffix taken") << QStringList{"Out", "Out(1)", "Out"} << QStringList{"Out", "Out(1)", "Out(2)"};
    QTest::newRow("apart") << QStringList{"A", "B", "A"} << QStringList{"A", "B", "A(1)"};
}

void TestAVDeviceSelection::uniqueNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, listed);
    QList<AudioDeviceEntry> entries;
    for (const QString &name : names)
        entries.append({name, false, QAudioDeviceInfo()});
    // Renames in place and keeps the order. Only the names matter here, so the entries carry empty
    // device infos.
    AudioDeviceList::makeDeviceNamesUnique(entries);
    QStringList result;
    for (const AudioDeviceEntry &entry : entries)
        result.append(entry.name);
    QCOMPARE(result, listed);
}

// The server's names; its defaults are the defaults; no camera here.
void TestAVDeviceSelection::listsTheSoundServersDevices()
{
    // With the purpose set before the window is shown, the whole opening must announce the devices
    // exactly once.
    QSignalSpy devices(m_helper.get(), &H::devicesChanged);
    m_helper->setAvTestWindowContext(H::StartCall);
    m_helper->setAvTestWindowVisible(true);
    QCOMPARE(devices.count(), 1);
    // The sound server's devices only: the calls' media opens them by these
    // names (the other back ends' plug-in names are left out).
    QCOMPARE(m_helper->availableSpeakers(), (QStringList{"room", "room.2"}));
    // Each null sink brings a monitor source, which is listed as a microphone next to the pipe
    // source.
    QCOMPARE(m_helper->availableMicrophones(), (QStringList{"room.monitor", "room.2.monitor", "pipe_mic"}));
    QCOMPARE(m_helper->defaultSpeaker(), QStringLiteral("room"));
    QCOMPARE(m_helper->defaultMicrophone(), QStringLiteral("room.monitor"));
    QCOMPARE(m_helper->selectedSpeaker(), QStringLiteral("room"));
    QCOMPARE(m_helper->selectedMicrophone(), QStringLiteral("room.monitor"));
    QCOMPARE(m_helper->availableCameras(), QStringList());
    QCOMPARE(m_helper->selectedCameraFriendlyName(), QString());
    // Each listed name maps back to its own device.
    QCOMPARE(AudioDeviceList::find(QAudio::AudioOutput, "room.2").deviceName(), QStringLiteral("room.2"));
    // The server itself already told the two sinks apart, so no numbered name may be made up for
    // the second.
    QVERIFY(AudioDeviceList::find(QAudio::AudioOutput, "room(1)").isNull());
}

void TestAVDeviceSelection::savedChoicesApplyWhenAttached()
{
    struct Case
    {
        QString savedSpeaker, savedMicrophone, speaker, microphone;
    };
    const Case cases[] = {
        {"room.2", "pipe_mic", "room.2", "pipe_mic"},
        {"gone", "gone too", "room", "room.monitor"}, // not attached: the defaults
    };
    // A fresh helper per case keeps the selection of the previous case from standing in for the
    // saved one. The saved names have to be written before the refresh that reads them.
    for (const Case &c : cases) {
        cleanup();
        init();
        m_settings->setAvPreferredSpeakerDevice(c.savedSpeaker);
        m_settings->setAvPreferredMicDevice(c.savedMicrophone);
        m_helper->setAvTestWindowContext(H::StartCall);
        m_helper->refresh(true);
        QCOMPARE(m_helper->selectedSpeaker(), c.speaker);
        QCOMPARE(m_helper->selectedMicrophone(), c.microphone);
        // The call starts on them, and the adapter (which the call's
        // settings read) holds them too.
        m_helper->applyDevicePreferences(false, false, true);
        QCOMPARE(m_adapter->selectedSpeaker(), c.speaker);
        QCOMPARE(m_adapter->selectedMicrophone(), c.microphone);
    }
}

void TestAVDeviceSelection::unchangedRefreshIsSilent()
{
    m_helper->setAvTestWindowContext(H::StartCall);
    m_helper->refresh(true);
    // The spy starts after the first forced refresh, so the counts below cover only the repeated
    // ones.
    QSignalSpy devices(m_helper.get(), &H::devicesChanged);
    m_helper->refresh();
    // Without a camera the selection is not complete, so the refresh goes
    // on and tells; with all three chosen it would be silent.
    const int withoutCamera = devices.count();
    // Forcing skips the check for changes: it must add exactly one signal, whether the plain
    // refresh before it gave none or one.
    m_helper->refresh(true);
    QCOMPARE(devices.count(), withoutCamera + 1);
    QVERIFY(withoutCamera <= 1);
}

void TestAVDeviceSelection::startCallCarriesTheChoices()
{
    struct Case
    {
        bool canVideoCall, setAsDefault, cameraMuted;
        bool expectCameraMuted;
    };
    // The second case has the camera switched on but no video calls allowed, and still expects the
    // call to start with the camera muted. The other two expect the user's own choice.
    const Case cases[] = {{true, true, false, false}, {false, false, false, true}, {true, false, true, true}};
    for (const Case &c : cases) {
        cleanup();
        init();
        EnvironmentMgr environment(0, false);
        environment.setCanVideoCall(c.canVideoCall);
        m_helper->setAvTestWindowContext(H::StartCall);
        m_helper->setAvTestWindowVisible(true);
        m_helper->selectSpeaker("room.2");
        m_helper->selectMicrophone("pipe_mic");
        m_helper->setStartMicMuted(true);
        m_helper->setStartCameraMuted(c.cameraMuted);
        // Both spies are created after the window was opened and the devices were chosen, so they
        // count only what applyDevicePreferences() causes.
        QSignalSpy join(m_helper.get(), &H::joinCall);
        QSignalSpy visible(m_helper.get(), &H::avTestWindowVisibleChanged);
        m_helper->applyDevicePreferences(c.setAsDefault, c.setAsDefault, true);
        QCOMPARE(visible.count(), 1);
        QVERIFY(!m_helper->avTestWindowVisible());
        QCOMPARE(join.count(), 1);
        const auto args = join.at(0).at(0).value<H::CallArgs>();
        QCOMPARE(args.value(Keys::MicrophoneDevice).toString(), QStringLiteral("pipe_mic"));
        QCOMPARE(args.value(Keys::SpeakerDevice).toString(), QStringLiteral("room.2"));
        QCOMPARE(args.value(Keys::StartMicMuted).toBool(), true);
        QCOMPARE(args.value(Keys::StartCameraMuted).toBool(), c.expectCameraMuted);
        QCOMPARE(m_adapter->selectedMicrophone(), QStringLiteral("pipe_mic"));
        // The choices are saved only when asked to be the default; otherwise the settings keep the
        // empty strings from init(). The call and the adapter get them either way.
        QCOMPARE(m_settings->avPreferredSpeakerDevice(), c.setAsDefault ? QStringLiteral("room.2") : QString());
        QCOMPARE(m_settings->avPreferredMicDevice(), c.setAsDefault ? QStringLiteral("pipe_mic") : QString());
        QCOMPARE(m_settings->avJoinMicMuted(), c.setAsDefault);
        // init() does not clear this flag, so it is reset here before the next case reads it.
        m_settings->setAvJoinMicMuted(false);
    }
}

void TestAVDeviceSelection::startMutedFlagsSignalOnChange()
{
    QSignalSpy camera(m_helper.get(), &H::startCameraMutedChanged);
    m_helper->setStartCameraMuted(true);
    // Repeating the same value must not signal again, hence the count of 1.
    m_helper->setStartCameraMuted(true);
    QCOMPARE(camera.count(), 1);
    // An answered call without the test: microphone on, camera off.
    QSignalSpy join(m_helper.get(), &H::joinCall);
    m_helper->joinWithoutTest();
    const auto args = join.at(0).at(0).value<H::CallArgs>();
    // Just the two mute flags are passed: without the test window no device names go along.
    QCOMPARE(args.size(), 2);
    QCOMPARE(args.value(Keys::StartMicMuted).toBool(), false);
    QCOMPARE(args.value(Keys::StartCameraMuted).toBool(), true);
}

// A tone played into the pipe source moves the meter; silence lets it
// fall; hiding the window closes the microphone.
void TestAVDeviceSelection::meterFollowsThePipeSource()
{
    m_helper->setAvTestWindowContext(H::StartCall);
    m_helper->setAvTestWindowVisible(true);
    m_helper->selectMicrophone("pipe_mic");
    m_helper->setMicrophoneTest(true);
    // An amplitude of 0.8 peaks at about 26214 of 32767, well above the 0.5 waited for, which
    // leaves room for losses on the way. The polling macro runs the event loop, so captured audio
    // can arrive meanwhile.
    QVERIFY(m_sound.playIntoMicrophone(0.8, 1500));
    QTRY_VERIFY_WITH_TIMEOUT(m_helper->microphoneAmplitude() > 0.5, 20000);
    QVERIFY(m_helper->microphoneAmplitude() <= 1.0);
    // Silence has to be played as well: the level falls when quiet samples arrive, and 3000 ms
    // makes 24000 of them.
    QVERIFY(m_sound.playIntoMicrophone(0.0, 3000));
    QTRY_VERIFY_WITH_TIMEOUT(m_helper->microphoneAmplitude() < 0.01, 20000);
    m_helper->setAvTestWindowVisible(false);
    // Hiding the window switches the test flag off and also clears the last level.
    QVERIFY(!m_helper->microphoneTest());
    QCOMPARE(m_helper->microphoneAmplitude(), 0.0);
    // In the running call's settings the meter is the call's: no capture.
    m_helper->setAvTestWindowContext(H::InMeeting);
    QSignalSpy test(m_helper.get(), &H::microphoneTestChanged);
    m_helper->setMicrophoneTest(true);
    // The flag still changes and signals in this context, while the level stays at 0.
    QCOMPARE(test.count(), 1);
    QCOMPARE(m_helper->microphoneAmplitude(), 0.0);
}

// The chosen microphone goes away: the next refresh takes the first one
// listed, and the running meter moves to it.
void TestAVDeviceSelection::unpluggedMicrophoneFallsBack()
{
    m_helper->setAvTestWindowContext(H::StartCall);
    m_helper->setAvTestWindowVisible(true);
    // The second pipe source gets a file of its own, so it does not share the one of pipe_mic.
    QCOMPARE(m_sound.pactl({"load-module", "module-pipe-source", "source_name=spare_mic",
                            "file=" + m_sound.fifoPath() + ".spare", "format=s16le", "rate=8000", "channels=1"}),
             0);
    // The comma expression refreshes on each poll, because the server needs time to publish the
    // new source and the list changes only through a refresh.
    QTRY_VERIFY_WITH_TIMEOUT((m_helper->refresh(), m_helper->availableMicrophones().contains("spare_mic")), 20000);
    m_helper->selectMicrophone("spare_mic");
    m_helper->setMicrophoneTest(true);
    QCOMPARE(m_sound.pactl({"unload-module", "module-pipe-source"}), 0); // both pipes go
    QTRY_VERIFY_WITH_TIMEOUT((m_helper->refresh(), !m_helper->availableMicrophones().contains("spare_mic")), 20000);
    // The fallback is checked against the list as it is now, so the test does not depend on which
    // source comes first.
    QCOMPARE(m_helper->selectedMicrophone(), m_helper->availableMicrophones().first());
    QVERIFY(m_helper->microphoneTest());
    // The pipe microphone comes back for the tests after this one.
    QCOMPARE(m_sound.pactl({"load-module", "module-pipe-source", "source_name=pipe_mic", "file=" + m_sound.fifoPath(),
                            "format=s16le", "rate=8000", "channels=1"}),
             0);
    // Waiting until the source is listed again keeps the next test from starting before it can be
    // chosen.
    QTRY_VERIFY_WITH_TIMEOUT((m_helper->refresh(), m_helper->availableMicrophones().contains("pipe_mic")), 20000);
}

// The sound reaches the chosen sink (heard on its monitor, not on the
// other one's); the level bar steps through its pattern; a second press
// while it plays does not restart it; the meter comes back afterwards.
void TestAVDeviceSelection::speakerTestPlaysOnTheChosenSpeaker()
{
    m_helper->setAvTestWindowContext(H::StartCall);
    m_helper->setAvTestWindowVisible(true);
    m_helper->selectSpeaker("room.2");
    // Both recorders start before the sound does, so that they can catch it from its beginning.
    MonitorRecorder chosen("room.2.monitor");
    MonitorRecorder other("room.monitor");
    QSignalSpy progress(m_helper.get(), &H::speakerTestInProgressChanged);
    QList<double> levels;
    // The level is read when the signal arrives, which records the sequence of steps and not just
    // the final value.
    connect(m_helper.get(), &H::speakerAmplitudeChanged, this,
            [this, &levels] { levels.append(m_helper->speakerAmplitude()); });
    emit m_helper->startSpeakerTest();
    QTRY_VERIFY_WITH_TIMEOUT(m_helper->speakerTestInProgress(), 10000);
    // Makes the refusal part of the test: Qt Test reports a failure if this exact message never
    // appears.
    QTest::ignoreMessage(QtInfoMsg, "[VV AV Selection] the test sound is already playing");
    m_helper->speakerTest();
    QTRY_VERIFY_WITH_TIMEOUT(!m_helper->speakerTestInProgress(), 30000);
    // One change for the start and one for the end; the refused second press adds none.
    QCOMPARE(progress.count(), 2);
    QVERIFY2(chosen.peak() > 8000, qPrintable(QString::number(chosen.peak())));
    // A null sink that nothing plays on gives exact silence on its monitor, so zero can be
    // demanded without a tolerance.
    QCOMPARE(other.peak(), 0);
    const QList<double> pattern = H::speakerLevelPattern();
    QCOMPARE(pattern.size(), 53);
    QVERIFY(levels.size() >= 2);
    QCOMPARE(levels.last(), 0.0);
    // The final entry is the return to 0, so it is left out of the comparison. The earlier ones
    // must follow the pattern from its first step, but the sound may end before the pattern does.
    for (int i = 0; i + 1 < levels.size(); ++i)
        QCOMPARE(levels.at(i), pattern.at(i));
    // The test never calls setMicrophoneTest(), so the helper itself has to have the meter running
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(m_helper->microphoneTest(), 10000);
}

// One device for both: the first press only stops the meter, the next
// plays.
void TestAVDeviceSelection::speakerTestYieldsToASharedDevice()
{
    m_helper->setAvTestWindowContext(H::StartCall);
    m_helper->setAvTestWindowVisible(true);
    m_helper->selectSpeaker("room");
    // The server lists "room.monitor" and not "room" as a microphone. Choosing "room" anyway gives
    // both selections the same name, which is the shared case.
    m_helper->selectMicrophone("room");
    m_helper->setMicrophoneTest(true);
    m_helper->speakerTest();
    QVERIFY(!m_helper->microphoneTest());
    QVERIFY(!m_helper->speakerTestInProgress());
    // With two different names again, a single press must start the sound at once, so the flag is
    // checked without waiting.
    m_helper->selectMicrophone("room.monitor");
    m_helper->speakerTest();
    QVERIFY(m_helper->speakerTestInProgress());
    m_helper->applyDevicePreferences(false, false, false); // stops the sound
    QTRY_VERIFY_WITH_TIMEOUT(!m_helper->speakerTestInProgress(), 10000);
}

void TestAVDeviceSelection::noAdapterOrPurposeListsNothing()
{
    QSignalSpy devices(m_helper.get(), &H::devicesChanged);
    // This helper has an adapter but no purpose, while the bare one below has a purpose but no
    // adapter. Either gap must keep even a forced refresh silent.
    m_helper->refresh(true); // no purpose yet
    H bare(nullptr);
    bare.setAvTestWindowContext(H::StartCall);
    QSignalSpy bareDevices(&bare, &H::devicesChanged);
    bare.refresh(true);
    bare.selectMicrophone("pipe_mic");
    QCOMPARE(devices.count(), 0);
    QCOMPARE(bareDevices.count(), 0);
    // A choice is kept by name even when there is no list to check it against.
    QCOMPARE(bare.selectedMicrophone(), QStringLiteral("pipe_mic"));
    QCOMPARE(bare.selectedCamera(), QString());
}

QTEST_MAIN(TestAVDeviceSelection)
#include "tst_avdeviceselection.moc"
