// A sound server with no source at all: recording says so in words, the
// recorder goes back to Idle and hands nothing over.
#include "PrivateSoundServer.h"

#include "VoiceMemoRecorder.h"

#include <QSignalSpy>
#include <QTest>

class TestVoiceMemoNoMicrophone : public QObject
{
    Q_OBJECT
private slots:
    void recordingWithoutMicrophoneSaysSo();
};

void TestVoiceMemoNoMicrophone::recordingWithoutMicrophoneSaysSo()
{
    PrivateSoundServer sound(PrivateSoundServer::Options{false, 0});
    QVERIFY2(sound.started(), qPrintable(sound.error()));
    QStringList shown;
    VoiceMemoRecorder recorder([&shown](const QString &text, const QString &title) { shown << title + ": " + text; });
    QSignalSpy sent(&recorder, &VoiceMemoRecorder::uploadAccepted);
    QSignalSpy changes(&recorder, &VoiceMemoRecorder::stateChanged);
    recorder.record();
    QCOMPARE(recorder.state(), VoiceMemoRecorder::Idle);
    QCOMPARE(changes.count(), 2); // Initialize, then Idle
    QCOMPARE(shown, QStringList{QStringLiteral("No Microphone Found: A microphone cannot be detected. Please enable "
                                               "your microphone settings to record.")});
    QCOMPARE(sent.count(), 0);
}

QTEST_MAIN(TestVoiceMemoNoMicrophone)
#include "tst_VoiceMemoNoMicrophone.moc"
