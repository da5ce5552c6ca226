// The desktop-lock check against the desktop's own services, played by
// python3-dbusmock on private buses: the session's screen saver answers
// first; without one, logind's LockedHint of the session decides.
#include "DesktopLockProbe.h"
#include "LogindMock.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

namespace {
// The same string names the bus service and the interface: the mock is launched under it, and
// setScreenSaverActive() adds its method to that interface.
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// Qt keeps bus connections by name, so later connectToBus() calls with this name return the
// connection that is already open.
constexpr const char *kSessionConnection = "screensaver-mock-bus";
} // namespace

class TestDesktopLockProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void screenSaverDecides_data();
    void screenSaverDecides();
    void lockedHintDecidesWithoutScreenSaver();

private:
    bool setScreenSaverActive(bool active);
    QDBusConnection sessionBus() const;

    // Declared before the screen saver process, so it is destroyed after it and the bus object
    // outlives its client.
    PrivateBus m_session;
    QProcess m_screenSaver;
    LogindMock m_logind;
};

QDBusConnection TestDesktopLockProbe::sessionBus() const
{
    return QDBusConnection::connectToBus(m_session.address(), QLatin1String(kSessionConnection));
}

// Both buses have to run before the screen saver mock is launched, because the mock finds its bus
// through an address that exists only after m_session has started.
void TestDesktopLockProbe::initTestCase()
{
    QVERIFY(m_logind.start());
    QVERIFY(m_session.start());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Changes the child's environment alone; the test process reaches the private bus by its
    // explicit address.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.address());
    m_screenSaver.setProcessEnvironment(env);
    m_screenSaver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_screenSaver.start(qEnvironmentVariable("ZEMVO_PYTHON3", QStringLiteral("/usr/bin/python3")),
                        {"-m", "dbusmock", kScreenSaver, kScreenSaverPath, kScreenSaver});
    QVERIFY(m_screenSaver.waitForStarted(10000));
    QDBusConnection bus = sessionBus();
    // A started process has not yet claimed its bus name. Polling up to 10 s for the registration
    // keeps the first AddMethod call from reaching a bus where nobody answers.
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(kScreenSaver), 10000);
}

void TestDesktopLockProbe::cleanupTestCase()
{
    // Closes the test's own connection by name while the bus and the mock are still up.
    QDBusConnection::disconnectFromBus(QLatin1String(kSessionConnection));
    m_screenSaver.terminate();
    m_screenSaver.waitForFinished(5000);
}

// The mock's GetActive answers what it is told.
bool TestDesktopLockProbe::setScreenSaverActive(bool active)
{
    // AddMethod belongs to the mock's control interface, on the same object path that the probe's
    // screen saver call uses.
    QDBusMessage add = QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath,
                                                      QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("AddMethod"));
    // "b" declares a boolean reply, and the last argument is Python code that the mock runs when
    // GetActive is called. Adding the method again replaces it, which lets one mock serve the data
    // rows in turn.
    add << kScreenSaver << QStringLiteral("GetActive") << QString() << QStringLiteral("b")
        << (active ? QStringLiteral("ret = True") : QStringLiteral("ret = False"));
    // The call blocks; an error reply or a time-out has another message type and gives false.
    return sessionBus().call(add).type() == QDBusMessage::ReplyMessage;
}

void TestDesktopLockProbe::screenSaverDecides_data()
{
    QTest::addColumn<bool>("screenSaverActive");
    QTest::addColumn<bool>("lockedHint");
    QTest::addColumn<bool>("locked");
    QTest::newRow("screen saver on, session unlocked") << true << false << true;
    // The row that shows the precedence: the hint says locked, yet the answer is unlocked, so the
    // two sources are not simply combined with "or".
    QTest::newRow("screen saver off, session locked") << false << true << false;
    QTest::newRow("both off") << false << false << false;
}

void TestDesktopLockProbe::screenSaverDecides()
{
    QFETCH(bool, screenSaverActive);
    QFETCH(bool, lockedHint);
    QFETCH(bool, locked);
    QVERIFY(setScreenSaverActive(screenSaverActive));
    QVERIFY(m_logind.setLockedHint(lockedHint));
    const DesktopLockProbe probe(sessionBus(), m_logind.connection());
    QCOMPARE(probe.isLocked(), locked);
}

// A session without a screen saver: the login session's hint, both ways.
void TestDesktopLockProbe::lockedHintDecidesWithoutScreenSaver()
{
    // Building a QDBusConnection from a name opens no bus, it only looks up an existing
    // connection, so this probe has no screen saver to ask. It is built before the hint is set and
    // serves both checks, so isLocked() has to read the hint at the time of the call.
    const DesktopLockProbe probe(QDBusConnection(QString()), m_logind.connection());
    QVERIFY(m_logind.setLockedHint(true));
    QVERIFY(probe.isLocked());
    QVERIFY(m_logind.setLockedHint(false));
    QVERIFY(!probe.isLocked());
}

QTEST_GUILESS_MAIN(TestDesktopLockProbe)
#include "tst_DesktopLockProbe.moc"
