#pragma once

#include <QAudio>
#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QQuickItem>
#include <QString>
#include <QTimer>

class QAudioOutput;

// Plays a voice memo inside its message bubble: finds the memo's encrypted
// file in the attachments folder (or has it downloaded there), decrypts it
// in memory, splits the WAV file into header and samples and plays the
// samples in the header's format. Draws nothing: the bubble draws the
// button and the progress. `error` tells the bubble, in words, why a memo
// cannot be played.
class VoiceMemoPlayback : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
public:
    enum State {
        NotLoaded = 0,
        Loading = 1,
        Idle = 2,
        Playback = 3,
        Playing = 4,
        StopPlaying = 5,
        ErrorState = 6,
        Paused = 7,
    };
    Q_ENUM(State)

    explicit VoiceMemoPlayback(QQuickItem *parent = nullptr);
    ~VoiceMemoPlayback() override;

    State state() const { return m_state; }
    void setState(State state);
    QString source() const { return m_source; }
    void setSource(const QString &source);
    QString key() const { return m_key; }
    void setKey(const QString &key);
    int duration() const { return m_duration; }
    void setDuration(int duration);
    QString error() const { return m_error; }

    Q_INVOKABLE void load(QString guid, QString domain, QString key, QString defaultName);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE qlonglong playbackElapsedTime();

signals:
    void stateChanged();
    void sourceChanged();
    void durationChanged();
    void keyChanged();

public slots:
    void loaded();
    void play();
    void loadAudioFile();
    void handleAudioOutputStateChanged(QAudio::State audioState);

private:
    void release();
    void fail(const QString &why);
    void onDownloadError(const QString &guid);

    State m_state = Idle;
    QString m_source;
    QString m_key;
    int m_duration = 0;
    QString m_guid;
    QString m_filePath;
    QString m_error;
    QTimer m_pollTimer;
    QByteArray m_header;
    int m_headerLength = 0;
    QBuffer m_audioBuffer;
    QAudioFormat m_audioFormat;
    QAudioOutput *m_audioOutput = nullptr; // child
};
