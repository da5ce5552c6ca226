/*
 * Gives a test its own pulseaudio daemon, reached through a socket in m_dir, with a virtual
 * speaker and a virtual microphone as the options ask. The constructor does the whole start in
 * order: daemon, wait for an answer, tone, default devices. m_started becomes true only at its
 * end; an earlier return leaves the reason in m_error. Construct it before the test opens any
 * audio device, since it points the process at the new server.
 */
#include "PrivateSoundServer.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

PrivateSoundServer::PrivateSoundServer(const Options &options)
{
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    // Without the default script the daemon loads just the modules named here. It stays in the
    // foreground so that QProcess can watch and end it, and does not quit when no client is
    // connected.
    QStringList args{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
                     QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)};
    // 8000 Hz mono is the format the recorder asks for. What is played into this sink can be read
    // back from its monitor, as startRecordingSpeaker() does.
    if (options.speaker)
        args << QStringLiteral("-L") << QStringLiteral("module-null-sink sink_name=zemvo_speaker rate=8000 channels=1");
    // The microphone hears a room: a second null sink, whose clock paces
    // the tone played into it.
    if (options.toneHz > 0)
        args << QStringLiteral("-L") << QStringLiteral("module-null-sink sink_name=zemvo_room rate=8000 channels=1");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString());
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    // The environment above reaches the child processes alone; this sets the server for the test
    // process itself.
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toUtf8());
    for (QProcess *process : {&m_daemon, &m_tone, &m_player, &m_monitor})
        process->setProcessEnvironment(env);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(QStringLiteral("pulseaudio"), args);
    if (!m_daemon.waitForStarted()) {
        m_error = QStringLiteral("pulseaudio did not start");
        return;
    }
    // Ready once it answers; a daemon that dies is an error at once.
    QDeadlineTimer deadline(20000);
    while (!run({QStringLiteral("info")})) {
        if (deadline.hasExpired() || m_daemon.state() != QProcess::Running) {
            m_error = QStringLiteral("the private sound server did not answer");
            return;
        }
        // Serves as a pause of at most 100 ms between tries, and returns early if the daemon ends.
        m_daemon.waitForFinished(100);
    }
    if (options.toneHz > 0) {
        // Has to be set before the processes start: sox then writes the tone straight into pacat.
        m_tone.setStandardOutputProcess(&m_player);
        m_player.start(QStringLiteral("pacat"),
                       {QStringLiteral("--playback"), QStringLiteral("--device=zemvo_room"), QStringLiteral("--rate=8000"),
                        QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"), QStringLiteral("--raw")});
        // A sine of toneHz at half volume, in the same raw form pacat is told to expect. It lasts
        // 600 seconds, so a test that records must be done by then.
        m_tone.start(QStringLiteral("sox"),
                     {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                      QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                      QStringLiteral("signed-integer"), QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-"),
                      QStringLiteral("synth"), QStringLiteral("600"), QStringLiteral("sine"),
                      QString::number(options.toneHz), QStringLiteral("vol"), QStringLiteral("0.5")});
        // The room's monitor becomes the default source, so a recording from the default
        // microphone hears the tone.
        if (!m_player.waitForStarted() || !m_tone.waitForStarted()
            || !run({QStringLiteral("set-default-source"), QStringLiteral("zemvo_room.monitor")})) {
            m_error = QStringLiteral("the tone did not start");
            return;
        }
    }
    if (options.speaker && !run({QStringLiteral("set-default-sink"), QStringLiteral("zemvo_speaker")})) {
        m_error = QStringLiteral("no default speaker");
        return;
    }
    m_started = true;
}

PrivateSoundServer::~PrivateSoundServer()
{
    // Clients go before the daemon they are connected to. Each gets 10 seconds to end by itself
    // and is then killed.
    for (QProcess *process : {&m_monitor, &m_tone, &m_player, &m_daemon}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
            process->waitForFinished(10000);
        }
    }
}

// Runs one pactl command on the private server, using the daemon's environment. False if it cannot
// start, takes over 20 seconds, crashes or returns a non-zero code.
bool PrivateSoundServer::run(const QStringList &arguments)
{
    QProcess pactl;
    pactl.setProcessEnvironment(m_daemon.processEnvironment());
    pactl.start(QStringLiteral("pactl"), arguments);
    return pactl.waitForFinished(20000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

// Writes what the speaker plays to the file as raw 16-bit samples, without a header. Needs the
// speaker option, as that sink's monitor is the source.
bool PrivateSoundServer::startRecordingSpeaker(const QString &path)
{
    m_monitor.setStandardOutputFile(path);
    m_monitor.start(QStringLiteral("parec"),
                    {QStringLiteral("-d"), QStringLiteral("zemvo_speaker.monitor"), QStringLiteral("--rate=8000"),
                     QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"), QStringLiteral("--raw")});
    return m_monitor.waitForStarted();
}

// Waits for parec to end, so read the file after this returns.
void PrivateSoundServer::stopRecordingSpeaker()
{
    m_monitor.terminate();
    m_monitor.waitForFinished(10000);
}
