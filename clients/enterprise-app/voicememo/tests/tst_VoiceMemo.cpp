// Voice memos against a real sound server of the test's own: a microphone
// that plays a 440 Hz tone and a null speaker whose monitor the test
// records. The recorder records, previews and hands over a WAV whose
// samples hold the tone; the bubble's player finds, decrypts and plays a
// memo's encrypted attachment, and says in words why one cannot be played.
#include "PrivateSoundServer.h"
#include "ToneAnalysis.h"

#include "AttachmentFileAccess.h"
#include "VoiceMemoPlayback.h"
#include "VoiceMemoRecorder.h"
#include "VoiceMemoWav.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoFileCrypto.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

// The microphone's tone in Hz. The tests accept 2 percent either way, which is 8.8 Hz: 431.2 to
// 448.8.
constexpr int kTone = 440;
// Upper limit in milliseconds for each wait. The QTRY macros return as soon as their condition
// holds, so a long limit costs time only when a test fails.
constexpr int kWait = 30000;

quint32 u32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

} // namespace

class TestVoiceMemo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void wavHeader_data();
    void wavHeader();
    void recordsListensAndSendsTheTone();
    void sendWhilePlayingWaitsForTheStop();
    void wrongStatesGoIdle();
    void playbackPlaysAMemoIntoTheSpeaker();
    void playbackRefusesBadFiles_data();
    void playbackRefusesBadFiles();
    void playbackStatesAndProperties();

private:
    // Records about `ms` of the tone and converts it: the recorder is then
    // in Playback.
    void recordTone(VoiceMemoRecorder &recorder, qint64 ms);
    QString storeMemo(const QByteArray &plain, QString *keyHex);

    // Made in initTestCase() and kept until the test object goes, so the test functions share one
    // daemon, one speaker and one microphone.
    std::unique_ptr<PrivateSoundServer> m_sound;
    QTemporaryDir m_data;
    QStringList m_messages;
};

void TestVoiceMemo::initTestCase()
{
    // Comes before the other steps, since Qt must find this server when the recorders and players
    // look for devices. A failed start ends the run here, with the server's own words.
    m_sound = std::make_unique<PrivateSoundServer>(PrivateSoundServer::Options{true, kTone});
    QVERIFY2(m_sound->started(), qPrintable(m_sound->error()));
    setupDataDirectories(m_data.path());
}

void TestVoiceMemo::wavHeader_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<int>("byteRate");
    QTest::addColumn<int>("blockAlign");
    // Byte rate is rate times channels times bytes a sample, and block align is one sample of all
    // channels: 8000 x 1 x 2 = 16000 and 2; the stereo row below gives 48000 x 2 x 2 = 192000 and
    // 4.
    QTest::newRow("one second as asked") << 8000 << 1 << 16 << false << 16000 << 16000 << 2;
    QTest::newRow("nearest: 48 kHz stereo") << 48000 << 2 << 16 << false << 1920 << 192000 << 4;
    // Eleven bytes is an odd length, and wavHeader() expects 44 + 11 = 55 in all: no padding byte
    // follows the samples.
    QTest::newRow("8-bit") << 11025 << 1 << 8 << false << 11 << 11025 << 1;
    QTest::newRow("big-endian samples") << 8000 << 1 << 16 << true << 4 << 16000 << 2;
    QTest::newRow("empty") << 8000 << 1 << 16 << false << 0 << 16000 << 2;
}

void TestVoiceMemo::wavHeader()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(bool, bigEndian);
    QFETCH(int, dataSize);
    QFETCH(int, byteRate);
    QFETCH(int, blockAlign);
    QAudioFormat format = VoiceMemoRecorder::requestedFormat();
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleSize(bits);
    format.setByteOrder(bigEndian ? QAudioFormat::BigEndian : QAudioFormat::LittleEndian);
    const QByteArray samples(dataSize, '\x11');
    const QByteArray wav = VoiceMemoWav::build(format, samples);
    QCOMPARE(wav.size(), 44 + dataSize);
    QCOMPARE(wav.left(4), QByteArray(bigEndian ? "RIFX" : "RIFF"));
    // A RIFF size leaves out its own 8 leading bytes: 44 + dataSize - 8 is dataSize + 36, so the
    // empty row expects 36.
    QCOMPARE(u32(wav, 4), quint32(dataSize + 36));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    // A plain PCM format chunk has 16 bytes after its head, and the format tag 1 means PCM.
    QCOMPARE(u32(wav, 16), 16u);
    QCOMPARE(u16(wav, 20), 1u);
    QCOMPARE(int(u16(wav, 22)), channels);
    QCOMPARE(int(u32(wav, 24)), rate);
    QCOMPARE(int(u32(wav, 28)), byteRate);
    QCOMPARE(int(u16(wav, 32)), blockAlign);
    QCOMPARE(int(u16(wav, 34)), bits);
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    QCOMPARE(int(u32(wav, 40)), dataSize);
    // What the player reads back is what was written.
    QCOMPARE(VoiceMemoWav::findChunk(wav, "data", wav.size(), false), 36);
    // Positions are those of the chunk tags. The 12-byte RIFF head puts "fmt " at 12; its 8-byte
    // chunk head and 16 bytes of format put "data" at 36.
    const int fmt = VoiceMemoWav::findChunk(wav, "fmt ", 36, true);
    QCOMPARE(fmt, 12);
    const QAudioFormat read = VoiceMemoWav::readFormat(wav, fmt);
    QCOMPARE(read.sampleRate(), rate);
    QCOMPARE(read.channelCount(), channels);
    QCOMPARE(read.sampleSize(), bits);
    QCOMPARE(read.byteOrder(), format.byteOrder());
    // WAV stores 8-bit samples unsigned and 16-bit ones signed. The expectation comes from the
    // bits because the format built above keeps the sample type of requestedFormat().
    QCOMPARE(read.sampleType(), bits == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt);
}

void TestVoiceMemo::recordTone(VoiceMemoRecorder &recorder, qint64 ms)
{
    // Starting and stopping are awaited, while convert() has to be done when it returns. The
    // caller gets at least `ms` of sound, not exactly that. A failed check returns from this
    // helper only; the calling test goes on.
    recorder.record();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), VoiceMemoRecorder::Recording, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordingElapsedTime() >= ms, kWait);
    recorder.stop();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), VoiceMemoRecorder::StoppedRecording, kWait);
    recorder.convert();
    QCOMPARE(recorder.state(), VoiceMemoRecorder::Playback);
}

void TestVoiceMemo::recordsListensAndSendsTheTone()
{
    VoiceMemoRecorder recorder([this](const QString &text, const QString &) { m_messages << text; });
    QSignalSpy sent(&recorder, &VoiceMemoRecorder::uploadAccepted);
    recordTone(recorder, 3000);

    // Listening plays it to its end, and it is ready to play again.
    recorder.play();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), VoiceMemoRecorder::Playing, kWait);
    // The position must move before the end is awaited; the recorder then goes back to Playback by
    // itself, with no stopPlayback().
    QTRY_VERIFY_WITH_TIMEOUT(recorder.playbackElapsedTime() > 500, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), VoiceMemoRecorder::Playback, kWait);

    // With no preview running the memo is handed over inside the call, so the signal is checked
    // without a wait.
    QVERIFY(recorder.sendVoiceMemo(QStringLiteral("vgroup-1")));
    QCOMPARE(sent.count(), 1);
    QCOMPARE(recorder.state(), VoiceMemoRecorder::Idle);
    const auto item = sent.at(0).at(0).value<FileSharePrepareItem>();
    const QByteArray wav = sent.at(0).at(1).toByteArray();
    QCOMPARE(item.convo, QStringLiteral("vgroup-1"));
    QCOMPARE(item.newFileName, QStringLiteral("voice memo"));
    QVERIFY(item.accepted);
    QVERIFY2(item.duration >= 3000 && item.duration < 10000, qPrintable(QString::number(item.duration)));
    QVERIFY(item.url.isEmpty() && item.comments.isEmpty() && item.image.isEmpty());

    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(int(u32(wav, 24)), 8000);
    QCOMPARE(int(u16(wav, 34)), 16);
    QCOMPARE(int(u32(wav, 40)), wav.size() - 44);
    // About as long as the recorder says (16000 bytes a second).
    QVERIFY2(qAbs((wav.size() - 44) / 16 - item.duration) < 600, qPrintable(QString::number(wav.size())));
    const double frequency = dominantFrequency(wav.mid(44), 8000);
    QVERIFY2(qAbs(frequency - kTone) < kTone * 0.02, qPrintable(QString::number(frequency)));
    // A sine's root mean square is its peak divided by 1.414, so 3000 asks for a peak above about
    // 4243 of 32767.
    QVERIFY(rms(wav.mid(44)) > 3000);
    QVERIFY(m_messages.isEmpty());

    // A second recording starts from nothing.
    recordTone(recorder, 2000);
    QVERIFY(recorder.sendVoiceMemo(QStringLiteral("vgroup-1")));
    // Asked for 2 seconds after one of 3: if the first samples were still there, this memo would
    // hold about 5 seconds and be the larger.
    const QByteArray second = sent.at(1).at(1).toByteArray();
    QVERIFY2(second.size() < wav.size(), "the first recording was kept");
}

void TestVoiceMemo::sendWhilePlayingWaitsForTheStop()
{
    VoiceMemoRecorder recorder;
    QSignalSpy sent(&recorder, &VoiceMemoRecorder::uploadAccepted);
    recordTone(recorder, 2000);
    recorder.play();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), VoiceMemoRecorder::Playing, kWait);
    recorder.pause();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), VoiceMemoRecorder::Paused, kWait);
    recorder.resume();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), VoiceMemoRecorder::Playing, kWait);
    // Sending during the preview is accepted, but the memo may be handed over later, after the
    // player's stop. So the signal is awaited here, unlike in recordsListensAndSendsTheTone().
    QVERIFY(recorder.sendVoiceMemo(QStringLiteral("vgroup-2")));
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, kWait);
    QCOMPARE(recorder.state(), VoiceMemoRecorder::Idle);
    QCOMPARE(sent.at(0).at(0).value<FileSharePrepareItem>().convo, QStringLiteral("vgroup-2"));
    QVERIFY(sent.at(0).at(1).toByteArray().size() > 44 + 16000);

    // Stopping the preview keeps the memo ready to play again.
    recordTone(recorder, 2000);
    recorder.play();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), VoiceMemoRecorder::Playing, kWait);
    recorder.stopPlayback();
    QCOMPARE(recorder.state(), VoiceMemoRecorder::Playback);
    recorder.reset();
    QCOMPARE(recorder.state(), VoiceMemoRecorder::Idle);
}

void TestVoiceMemo::wrongStatesGoIdle()
{
    VoiceMemoRecorder recorder;
    QSignalSpy sent(&recorder, &VoiceMemoRecorder::uploadAccepted);
    QSignalSpy changes(&recorder, &VoiceMemoRecorder::stateChanged);
    // None of these calls fits the Idle state. Each sets Idle again and signals it, although the
    // state is the same, which is why six calls give six changes.
    recorder.convert();
    recorder.stopPlayback();
    recorder.pause();
    recorder.resume();
    recorder.play();
    recorder.stop();
    QCOMPARE(recorder.state(), VoiceMemoRecorder::Idle);
    QCOMPARE(changes.count(), 6);
    // Nothing converted yet: an empty memo.
    QVERIFY(recorder.sendVoiceMemo(QStringLiteral("v")));
    // Sending from Idle is accepted too and hands over a bare header: 44 bytes with a data size of
    // 0.
    const QByteArray empty = sent.at(0).at(1).toByteArray();
    QCOMPARE(empty.size(), 44);
    QCOMPARE(u32(empty, 40), 0u);

    // record() while busy changes nothing.
    recorder.record();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), VoiceMemoRecorder::Recording, kWait);
    // Forgets the changes of the first record(), so the count below belongs to the second one
    // alone.
    changes.clear();
    recorder.record();
    QCOMPARE(recorder.state(), VoiceMemoRecorder::Recording);
    QCOMPARE(changes.count(), 0);
    recorder.stopNoSave();
    QCOMPARE(recorder.state(), VoiceMemoRecorder::Idle);
}

QString TestVoiceMemo::storeMemo(const QByteArray &plain, QString *keyHex)
{
    // The counter outlives the call, so each memo of the run gets its own file: MEMO-1, then
    // MEMO-2.
    static int n = 0;
    const QString guid = QStringLiteral("MEMO-%1").arg(++n);
    const QByteArray key = newAttachmentKey();
    *keyHex = QString::fromLatin1(key.toHex());
    // Null, not empty, means no file: the caller still gets a guid and a key, as for an attachment
    // that was never downloaded.
    if (!plain.isNull())
        encryptDataForUpload(key, plain, AttachmentFileAccess::pathOf(guid));
    return guid;
}

void TestVoiceMemo::playbackPlaysAMemoIntoTheSpeaker()
{
    // Two seconds of the tone, recorded by the recorder itself.
    VoiceMemoRecorder recorder;
    QSignalSpy sent(&recorder, &VoiceMemoRecorder::uploadAccepted);
    recordTone(recorder, 2000);
    recorder.sendVoiceMemo(QStringLiteral("v"));
    QString key;
    const QString guid = storeMemo(sent.at(0).at(1).toByteArray(), &key);

    const QString heard = QDir(m_sound->folder()).filePath(QStringLiteral("heard.raw"));
    // Started before the player, so that the file holds the memo from its first sample.
    QVERIFY(m_sound->startRecordingSpeaker(heard));
    VoiceMemoPlayback player;
    player.setState(VoiceMemoPlayback::NotLoaded);
    player.load(guid, QStringLiteral("store"), key, QStringLiteral("voice memo.wav"));
    QCOMPARE(player.state(), VoiceMemoPlayback::Playback);
    QVERIFY(player.error().isEmpty());
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), VoiceMemoPlayback::Playing, kWait);
    // Keeps the position read before the pause. After resume() the position has to pass it, so a
    // player that stays stuck at the pause fails.
    qlonglong last = 0;
    QTRY_VERIFY_WITH_TIMEOUT((last = player.playbackElapsedTime()) > 300, kWait);
    player.pause();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), VoiceMemoPlayback::Paused, kWait);
    player.resume();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), VoiceMemoPlayback::Playing, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(player.playbackElapsedTime() > last, kWait);
    // At its end the player goes to Idle, where the recorder's preview goes back to Playback.
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), VoiceMemoPlayback::Idle, kWait);
    m_sound->stopRecordingSpeaker();

    QFile file(heard);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray speaker = file.readAll();
    // The level is taken over the whole recording, with the quiet before the memo and during the
    // pause, so the limit is lower than the 3000 used for the memo itself.
    QVERIFY2(rms(speaker) > 1000, "the speaker heard nothing");
    const double frequency = dominantFrequency(speaker, 8000);
    QVERIFY2(qAbs(frequency - kTone) < kTone * 0.02, qPrintable(QString::number(frequency)));

    // A replay needs no file.
    QVERIFY(QFile::remove(AttachmentFileAccess::pathOf(guid)));
    // The file is gone, so this load can succeed only from what the player kept of the first one.
    player.load(guid, QStringLiteral("store"), key, QString());
    QCOMPARE(player.state(), VoiceMemoPlayback::Playback);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), VoiceMemoPlayback::Playing, kWait);
    player.reset();
    QCOMPARE(player.state(), VoiceMemoPlayback::Idle);
    QCOMPARE(player.playbackElapsedTime(), 0);
}

void TestVoiceMemo::playbackRefusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<bool>("wrongKey");
    QTest::addColumn<int>("after");   // state after load (then play, when Playback)
    QTest::addColumn<QString>("error");
    const QByteArray good = VoiceMemoWav::build(VoiceMemoRecorder::requestedFormat(), QByteArray(3200, '\x10'));
    QByteArray longChunk = good;
    // Offset 16 is the size field of the format chunk; the value is far beyond the file's 44 +
    // 3200 bytes.
    qToLittleEndian<quint32>(0x7fffffff, longChunk.data() + 16);
    QByteArray noFmt = good;
    // Overwrites the tag at 12 with one of the same length, so the data chunk is still found where
    // it was. Loading therefore succeeds, and play() is what fails and leaves Idle.
    noFmt.replace(12, 4, "junk");
    QTest::newRow("does not decrypt") << good << true << int(VoiceMemoPlayback::NotLoaded)
                                      << "The voice memo could not be decrypted.";
    QTest::newRow("shorter than a head") << QByteArray("RIFF1234") << false << int(VoiceMemoPlayback::NotLoaded)
                                         << "This voice memo holds no sound that can be played.";
    QTest::newRow("chunk runs past the end") << longChunk << false << int(VoiceMemoPlayback::NotLoaded)
                                             << "This voice memo holds no sound that can be played.";
    QTest::newRow("no fmt chunk") << noFmt << false << int(VoiceMemoPlayback::Idle)
                                  << "This voice memo is in a format that cannot be played.";
    QTest::newRow("missing, no transfer service") << QByteArray() << false << int(VoiceMemoPlayback::NotLoaded)
                                                  << "The voice memo cannot be downloaded right now.";
}

void TestVoiceMemo::playbackRefusesBadFiles()
{
    QFETCH(QByteArray, plain);
    QFETCH(bool, wrongKey);
    QFETCH(int, after);
    QFETCH(QString, error);
    QString key;
    const QString guid = storeMemo(plain, &key);
    if (wrongKey)
        key = QString::fromLatin1(newAttachmentKey().toHex());
    // The encrypted bytes as stored, read before the player touches them, for the comparison at
    // the end.
    QByteArray before;
    if (!plain.isNull()) {
        QFile file(AttachmentFileAccess::pathOf(guid));
        QVERIFY(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }
    VoiceMemoPlayback player;
    player.setState(VoiceMemoPlayback::NotLoaded);
    player.load(guid, QStringLiteral("store"), key, QString());
    // Only the row without a format chunk gets this far; the others are refused by load().
    if (player.state() == VoiceMemoPlayback::Playback)
        player.play();
    QCOMPARE(int(player.state()), after);
    QCOMPARE(player.error(), error);
    // Nothing lost: the stored file is as it was.
    if (!plain.isNull()) {
        QFile file(AttachmentFileAccess::pathOf(guid));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
}

void TestVoiceMemo::playbackStatesAndProperties()
{
    VoiceMemoPlayback player;
    QCOMPARE(player.state(), VoiceMemoPlayback::Idle);
    QSignalSpy duration(&player, &VoiceMemoPlayback::durationChanged);
    QSignalSpy state(&player, &VoiceMemoPlayback::stateChanged);
    player.setDuration(5);
    player.setDuration(5);
    // The setters signal on each call, not on each change: twice the same value gives two signals.
    QCOMPARE(duration.count(), 2);
    player.setState(VoiceMemoPlayback::NotLoaded);
    player.setState(VoiceMemoPlayback::NotLoaded);
    QCOMPARE(state.count(), 2);
    // An empty guid: loading, with nothing asked of anyone.
    player.load(QString(), QString(), QString(), QString());
    QCOMPARE(player.state(), VoiceMemoPlayback::Loading);
    // A player in Loading stays there through another load() and through reset(); it is loaded()
    // that moves it on here.
    player.load(QStringLiteral("X"), QString(), QString(), QString());
    QCOMPARE(player.state(), VoiceMemoPlayback::Loading);
    player.reset();
    QCOMPARE(player.state(), VoiceMemoPlayback::Loading);
    player.loaded();
    QCOMPARE(player.state(), VoiceMemoPlayback::Playback);
    // A name with a folder part never reaches the file system.
    QCOMPARE(AttachmentFileAccess::pathOf(QStringLiteral("../secret")), QString());
    QCOMPARE(AttachmentFileAccess::pathOf(QStringLiteral("..")), QString());
}

QTEST_MAIN(TestVoiceMemo)
#include "tst_VoiceMemo.moc"
