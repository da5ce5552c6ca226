#pragma once

#include "FileSharePrepareItem.h"

#include <QAudio>
#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QAudioInput;
class QAudioOutput;

// Records a voice memo from the default microphone into memory, plays it
// back for the user before it is sent, and hands the finished memo over as
// the bytes of a WAV file with its staged-upload record. It knows nothing
// of encryption or transfer: whoever holds it uploads what uploadAccepted
// gives. Everything runs on the GUI thread.
class VoiceMemoRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)
public:
    enum State {
        Idle = 0,
        Initialize = 1,
        Recording = 2,
        StopRecording = 3,
        StoppedRecording = 4,
        Converting = 5,
        Converted = 6,
        Playback = 7,
        Playing = 8,
        StopPlaying = 9,
        ErrorState = 10,
        Paused = 11,
    };
    Q_ENUM(State)

    // Shows a message to the user (text, title).
    using MessageSink = std::function<void(const QString &text, const QString &title)>;

    explicit VoiceMemoRecorder(MessageSink showMessage = {}, QObject *parent = nullptr);
    ~VoiceMemoRecorder() override;

    State state() const { return m_state; }
    void setState(State state);

    Q_INVOKABLE void record();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void stopNoSave();
    Q_INVOKABLE void play();
    Q_INVOKABLE void stopPlayback();
    Q_INVOKABLE void reset();
    Q_INVOKABLE void convert();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE bool sendVoiceMemo(QString vgroupid);
    Q_INVOKABLE qlonglong playbackElapsedTime();
    Q_INVOKABLE qlonglong recordingElapsedTime();

    // The format a memo is asked for: 8000 Hz, mono, 16-bit signed PCM.
    static QAudioFormat requestedFormat();

signals:
    void stateChanged();
    void uploadAccepted(FileSharePrepareItem item, QByteArray audioWave);

public slots:
    void handleAudioOutputStateChanged(QAudio::State audioState);
    void handleAudioInputStateChanged(QAudio::State audioState);

private:
    void release();
    void goIdle();
    void stopOutputQuietly();
    void clearPendingSend();
    bool sendNow(const QString &vgroupid);
    QAudioFormat chosenFormat() const;
    void tell(const QString &text, const QString &title);

    MessageSink m_showMessage;
    QAudioInput *m_audioInput = nullptr;   // child
    QAudioOutput *m_audioOutput = nullptr; // child
    const QAudioFormat m_requestedFormat;
    QAudioFormat m_recordFormat;
    bool m_formatAdjusted = false;
    bool m_useRecordFormat = false;
    qint64 m_recordedMs = 0;
    State m_state = Idle;
    bool m_sendAfterStop = false;
    QString m_pendingVGroupId;
    QBuffer m_recordBuffer;
    QBuffer m_previewBuffer;
};
