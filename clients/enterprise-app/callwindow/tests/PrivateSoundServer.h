#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

// A PulseAudio daemon of the test's own, on a socket in a private folder:
// two null sinks asked for under one name (the server names the second
// "room.2"), a pipe source "pipe_mic" the test plays into, and
// "room.monitor" as the default source. Set up before the process first
// touches Qt's sound devices (PULSE_SERVER is read once).
class PrivateSoundServer
{
public:
    bool start()
    {
        if (!m_folder.isValid())
            return false;
        m_socket = m_folder.path() + QStringLiteral("/native");
        m_fifo = m_folder.path() + QStringLiteral("/mic.fifo");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_folder.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString());
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.setStandardOutputFile(QProcess::nullDevice());
        m_daemon.start(QStringLiteral("pulseaudio"),
                       {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-level=error",
                        "-L", "module-native-protocol-unix socket=" + m_socket + " auth-anonymous=1",
                        "-L", "module-null-sink sink_name=room rate=48000 channels=2",
                        "-L", "module-null-sink sink_name=room rate=48000 channels=2",
                        "-L", "module-pipe-source source_name=pipe_mic file=" + m_fifo +
                                  " format=s16le rate=8000 channels=1"});
        if (!m_daemon.waitForStarted(10000))
            return false;
        qputenv("PULSE_SERVER", ("unix:" + m_socket).toUtf8());
        // The daemon answers once its modules are loaded.
        const QDeadlineTimer deadline(30000);
        while (pactl({"info"}) != 0) {
            if (deadline.hasExpired() || m_daemon.state() != QProcess::Running)
                return false;
            QThread::msleep(50);
        }
        return pactl({"set-default-source", "room.monitor"}) == 0 && pactl({"set-default-sink", "room"}) == 0;
    }

    ~PrivateSoundServer()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }

    int pactl(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("pactl"), arguments);
        process.waitForFinished(20000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Plays a sine of that amplitude (0..1) into the pipe source.
    bool playIntoMicrophone(double amplitude, int milliseconds) const
    {
        QFile fifo(m_fifo);
        if (!fifo.open(QIODevice::WriteOnly))
            return false;
        const int frames = 8000 * milliseconds / 1000;
        QByteArray samples(frames * 2, '\0');
        for (int i = 0; i < frames; ++i) {
            const auto value = qint16(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 440.0 * i / 8000)));
            samples[2 * i] = char(value & 0xff);
            samples[2 * i + 1] = char((value >> 8) & 0xff);
        }
        return fifo.write(samples) == samples.size();
    }

    QString fifoPath() const { return m_fifo; }

private:
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/zemvo-sound-XXXXXX")};
    QString m_socket;
    QString m_fifo;
    QProcess m_daemon;
};
