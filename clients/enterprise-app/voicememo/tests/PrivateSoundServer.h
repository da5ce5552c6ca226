#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PulseAudio daemon of the test's own on a socket in a private folder,
// with a null sink (the speaker) and, when asked, a microphone that hears
// a sine tone: the monitor of a second null sink that sox's tone plays
// into. PULSE_SERVER names it for the
// whole process, so it must start before anything asks for audio devices.
class PrivateSoundServer
{
public:
    struct Options {
        bool speaker = true;
        int toneHz = 0; // 0: no microphone at all
    };
    explicit PrivateSoundServer(const Options &options);
    ~PrivateSoundServer();

    bool started() const { return m_started; }
    QString error() const { return m_error; }
    // Records the speaker's monitor as raw 8000 Hz mono 16-bit samples
    // into `path` until stopRecordingSpeaker().
    bool startRecordingSpeaker(const QString &path);
    void stopRecordingSpeaker();
    QString folder() const { return m_dir.path(); }

private:
    bool run(const QStringList &arguments);

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_tone;   // sox: the tone's samples
    QProcess m_player; // pacat: plays them into the room
    QProcess m_monitor;
    bool m_started = false;
    QString m_error;
};
