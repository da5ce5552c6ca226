// Keeping the screen awake, against python3-dbusmock playing the desktop's
// screensaver service on a private bus: what the service is asked, in
// which order, and with which cookie.
#include "ScreensaverBlocker.h"

#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcess>
#include <QTest>

namespace {

// Serves as both bus name and interface name when the mock is started and its methods are added.
const QString kName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// One call as the mock logged it, with the arguments already taken out of their variants.
struct MockCall {
    QString method;
    QVariantList args;
};

} // namespace

// The cases share one mock process and depend on their order. Its cookie counter runs on from case
// to case, so they expect 41, 42 and 43 in turn; adding, moving or leaving out a case that blocks
// shifts the numbers after it.
class TestScreensaverBlocker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void blockThenUnblock();
    void blockingIsAStateNotACount();
    void unblockBeforeTheAnswerStillReleases();
    void withoutTheServiceNothingIsBlocked();

private:
    // Looks up the connection opened by initTestCase() under this name; the returned object is a
    // light handle to it, not a new connection.
    QDBusConnection bus() const { return QDBusConnection(QStringLiteral("screensaver-test")); }
    QDBusMessage mockCall(const QString &method, const QVariantList &args = {}) const;
    QList<MockCall> calls() const;
    bool waitForCalls(int count) const;

    PrivateBus m_bus;
    QProcess m_mock;
};

void TestScreensaverBlocker::initTestCase()
{
    QVERIFY(m_bus.start());
    QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("screensaver-test"));
    QVERIFY(bus().isConnected());
}

void TestScreensaverBlocker::cleanupTestCase()
{
    m_mock.kill();
    m_mock.waitForFinished(5000);
    QDBusConnection::disconnectFromBus(QStringLiteral("screensaver-test"));
}

// A fresh service for each case, whose Inhibit hands out 41, 42, ...
void TestScreensaverBlocker::init()
{
    // This case wants no service and kills a running mock itself. Returning here also skips
    // ClearCalls, which would fail if no mock is running.
    if (QString(QTest::currentTestFunction()) == QLatin1String("withoutTheServiceNothingIsBlocked"))
        return;
    // Only the first case starts the process. Later ones find it running and just clear its call
    // log, which leaves the cookie counter as it is.
    if (m_mock.state() == QProcess::NotRunning) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Sends the mock to the private bus; otherwise it would claim the name on the user's
        // session bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        m_mock.setProcessEnvironment(env);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mock.start(qEnvironmentVariable("ZEMVO_PYTHON3"), {"-m", "dbusmock", kName, kPath, kName});
        QVERIFY(m_mock.waitForStarted(10000));
        // A started process does not own its name yet. This polls for up to 200 * 50 ms = 10 s.
        for (int i = 0; i < 200 && !bus().interface()->isServiceRegistered(kName); ++i)
            QTest::qWait(50);
        QVERIFY(bus().interface()->isServiceRegistered(kName));
        // Adds Inhibit with two strings in and an unsigned integer out. The Python body keeps the
        // counter on the mock object: getattr falls back to 40 the first time, so the first cookie
        // is 41.
        QDBusMessage added = mockCall(QStringLiteral("AddMethod"),
                                      {kName, QStringLiteral("Inhibit"), QStringLiteral("ss"), QStringLiteral("u"),
                                       QStringLiteral("self.cookie = getattr(self, 'cookie', 40) + 1\nret = self.cookie")});
        QCOMPARE(added.type(), QDBusMessage::ReplyMessage);
        // No return signature and no body: the mock only has to log the call and its cookie.
        added = mockCall(QStringLiteral("AddMethod"),
                         {kName, QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(), QString()});
        QCOMPARE(added.type(), QDBusMessage::ReplyMessage);
    }
    QCOMPARE(mockCall(QStringLiteral("ClearCalls")).type(), QDBusMessage::ReplyMessage);
}

QDBusMessage TestScreensaverBlocker::mockCall(const QString &method, const QVariantList &args) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(args);
    // Blocks for up to 5 s. A failure comes back as a message whose type is not ReplyMessage,
    // which is what init() tests.
    return bus().call(call, QDBus::Block, 5000);
}

// GetCalls answers a(tsav): time, method, arguments.
QList<MockCall> TestScreensaverBlocker::calls() const
{
    QList<MockCall> result;
    const QDBusMessage reply = mockCall(QStringLiteral("GetCalls"));
    if (reply.arguments().isEmpty())
        return result;
    // Qt hands over an array of structures undecoded, so it is read by hand in the order of the
    // signature, with a matching end for each begin.
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        MockCall call;
        quint64 time = 0;
        list.beginStructure();
        list >> time >> call.method;
        list.beginArray();
        // atEnd() now refers to the inner argument array, not the list of calls.
        while (!list.atEnd()) {
            QDBusVariant value;
            list >> value;
            // Unwraps the variant, so that a logged cookie compares directly with a uint.
            call.args.append(value.variant());
        }
        list.endArray();
        list.endStructure();
        result.append(call);
    }
    list.endArray();
    return result;
}

// Polls for up to 100 * 20 ms = 2 s. It is satisfied by more calls than asked for, so cases that
// rule out extra ones compare the exact size afterwards.
bool TestScreensaverBlocker::waitForCalls(int count) const
{
    for (int i = 0; i < 100; ++i) {
        if (calls().size() >= count)
            return true;
        QTest::qWait(20);
    }
    return false;
}

void TestScreensaverBlocker::blockThenUnblock()
{
    ScreensaverBlocker blocker(bus(), nullptr);
    blocker.blockScreensaver();
    QVERIFY(waitForCalls(1));
    QTest::qWait(50); // the cookie's answer
    blocker.unblockScreensaver();
    QVERIFY(waitForCalls(2));
    const QList<MockCall> seen = calls();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].method, QStringLiteral("Inhibit"));
    QCOMPARE(seen[0].args.size(), 2);
    // The second argument of Inhibit is the reason; it has to say something, but its wording is
    // left open.
    QVERIFY(!seen[0].args[1].toString().isEmpty());
    QCOMPARE(seen[1].method, QStringLiteral("UnInhibit"));
    // The cookie must come back as the unsigned type of the signature, with the value this mock
    // gave out first.
    QCOMPARE(seen[1].args, (QVariantList{uint(41)}));
}

// A second block while blocked asks nothing more; one unblock releases;
// another unblock asks nothing.
void TestScreensaverBlocker::blockingIsAStateNotACount()
{
    ScreensaverBlocker blocker(bus(), nullptr);
    blocker.blockScreensaver();
    QVERIFY(waitForCalls(1));
    QTest::qWait(50);
    blocker.blockScreensaver();
    QVERIFY(blocker.isBlocked());
    blocker.unblockScreensaver();
    blocker.unblockScreensaver();
    QVERIFY(!blocker.isBlocked());
    QVERIFY(waitForCalls(2));
    // Gives an unwanted third call time to arrive before the count is compared.
    QTest::qWait(100);
    const QList<MockCall> seen = calls();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].method, QStringLiteral("Inhibit"));
    QCOMPARE(seen[1].method, QStringLiteral("UnInhibit"));
    QCOMPARE(seen[1].args, (QVariantList{uint(42)}));
}

// The call ends before the service has answered the block: the cookie it
// then hands out is given back at once.
void TestScreensaverBlocker::unblockBeforeTheAnswerStillReleases()
{
    ScreensaverBlocker blocker(bus(), nullptr);
    blocker.blockScreensaver();
    // No event loop runs between the two calls, so the answer with the cookie cannot have been
    // handled yet.
    blocker.unblockScreensaver();
    QVERIFY(waitForCalls(2));
    const QList<MockCall> seen = calls();
    QCOMPARE(seen[0].method, QStringLiteral("Inhibit"));
    QCOMPARE(seen[1].method, QStringLiteral("UnInhibit"));
    QCOMPARE(seen[1].args, (QVariantList{uint(43)}));
}

void TestScreensaverBlocker::withoutTheServiceNothingIsBlocked()
{
    m_mock.kill();
    m_mock.waitForFinished(5000);
    // The bus drops the name only when it notices the lost connection; blocking earlier could
    // still reach the old registration.
    for (int i = 0; i < 100 && bus().interface()->isServiceRegistered(kName); ++i)
        QTest::qWait(20);
    ScreensaverBlocker blocker(bus(), nullptr);
    blocker.blockScreensaver();
    // The failure arrives as an asynchronous answer, so the state is polled while events are
    // processed.
    QTRY_VERIFY(!blocker.isBlocked());
    blocker.unblockScreensaver(); // no cookie: nothing to give back
    QVERIFY(!blocker.isBlocked());
}

QTEST_GUILESS_MAIN(TestScreensaverBlocker)
#include "tst_ScreensaverBlocker.moc"
