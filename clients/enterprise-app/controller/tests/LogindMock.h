#pragma once

// logind as python3-dbusmock plays it, on a private message bus of the
// test's own: a login session "auto" (the path a process uses for its own
// session), its LockedHint, and the manager's PrepareForSleep signal sent
// by the name's owner, as logind sends it.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class LogindMock
{
public:
    static constexpr const char *kConnectionName = "logind-mock-bus";

    bool start()
    {
        if (!startBus())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        m_mock.setProcessEnvironment(env);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mock.start(qEnvironmentVariable("ZEMVO_PYTHON3", QStringLiteral("/usr/bin/python3")),
                     {"-m", "dbusmock", "--system", "--template", "logind"});
        if (!m_mock.waitForStarted(10000))
            return false;
        QDBusConnection bus = connection();
        for (int i = 0; i < 200 && !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")); ++i)
            QTest::qWait(50);
        if (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")))
            return false;
        QDBusMessage add = mockCall(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("AddSession"));
        add << QStringLiteral("auto") << QStringLiteral("seat0") << quint32(1000) << QStringLiteral("cleo") << true;
        return bus.call(add).type() == QDBusMessage::ReplyMessage;
    }

    ~LogindMock()
    {
        QDBusConnection::disconnectFromBus(QLatin1String(kConnectionName));
        m_mock.terminate();
        m_mock.waitForFinished(5000);
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    QDBusConnection connection() const
    {
        return QDBusConnection::connectToBus(m_address, QLatin1String(kConnectionName));
    }

    bool emitPrepareForSleep(bool start)
    {
        QDBusMessage emitCall = mockCall(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("EmitSignal"));
        emitCall << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
                 << QStringLiteral("b") << QVariantList{start};
        return connection().call(emitCall).type() == QDBusMessage::ReplyMessage;
    }

    bool setLockedHint(bool locked)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
            QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetLockedHint"));
        call << locked;
        return connection().call(call).type() == QDBusMessage::ReplyMessage;
    }

private:
    static QDBusMessage mockCall(const QString &path, const QString &method)
    {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), path,
                                              QStringLiteral("org.freedesktop.DBus.Mock"), method);
    }

    bool startBus()
    {
        const QString config = m_dir.filePath("bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type>"
                   "<listen>unix:dir=" + m_dir.path().toUtf8() + "</listen>"
                   "<auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(5000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!m_daemon.canReadLine() && waited.elapsed() < 5000)
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_mock;
    QString m_address;
};
