/*
 * Lets a test play the login manager without touching the machine's system bus. start() brings up
 * the private bus, runs dbusmock on it as a child process and adds a session; it has to succeed
 * before the other calls are of use. Those send D-Bus calls and return true when a normal reply
 * came, not an error. They share one connection, because Qt hands back the open one for a known
 * name.
 */
#pragma once

// logind as python3-dbusmock plays it, on a private message bus of the
// test's own: a login session "auto" (the path a process uses for its own
// session), its LockedHint, and the manager's PrepareForSleep signal sent
// by the name's owner, as logind sends it.

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

class LogindMock
{
public:
    static constexpr const char *kConnectionName = "logind-mock-bus";

    bool start()
    {
        if (!m_bus.start())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The mock is started with --system, and this variable makes that mean the private bus.
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus.address());
        m_mock.setProcessEnvironment(env);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mock.start(qEnvironmentVariable("ZEMVO_PYTHON3", QStringLiteral("/usr/bin/python3")),
                     {"-m", "dbusmock", "--system", "--template", "logind"});
        if (!m_mock.waitForStarted(10000))
            return false;
        QDBusConnection bus = connection();
        // A started process does not own its bus name yet. This polls up to 200 times at 50 ms,
        // about 10 s, and the check after the loop tells a name that came from a loop that ran
        // out.
        for (int i = 0; i < 200 && !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")); ++i)
            QTest::qWait(50);
        if (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")))
            return false;
        QDBusMessage add = mockCall(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("AddSession"));
        // The user ID is a quint32 so that it travels as D-Bus type "u". The ID "auto" gives the
        // object path that setLockedHint() calls.
        add << QStringLiteral("auto") << QStringLiteral("seat0") << quint32(1000) << QStringLiteral("cleo") << true;
        return bus.call(add).type() == QDBusMessage::ReplyMessage;
    }

    ~LogindMock()
    {
        QDBusConnection::disconnectFromBus(QLatin1String(kConnectionName));
        m_mock.terminate();
        // A mock that outlasts these five seconds is killed by QProcess's destructor.
        m_mock.waitForFinished(5000);
    }

    QDBusConnection connection() const
    {
        return QDBusConnection::connectToBus(m_bus.address(), QLatin1String(kConnectionName));
    }

    bool emitPrepareForSleep(bool start)
    {
        QDBusMessage emitCall = mockCall(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("EmitSignal"));
        // EmitSignal takes interface, signal name, signature and argument list; "b" describes the
        // one boolean. In logind's terms true means that sleep is about to begin, false that it is
        // over.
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

    // Declared before m_mock and so destroyed after it: the bus outlives the process that uses it.
    PrivateBus m_bus;
    QProcess m_mock;
};
