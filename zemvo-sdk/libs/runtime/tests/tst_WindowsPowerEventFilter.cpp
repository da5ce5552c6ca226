/*
 * Checks that suspend and resume are announced once per change, first as PrepareForSleep signals
 * on a private D-Bus, then by calling the handlers directly. The asleep and just-resumed state is
 * static, so it is shared by all filters in the process and outlives each of them; the tests
 * therefore reset it. Bus delivery is asynchronous, so the first test waits for signal counts,
 * while the table-driven one compares right after its calls.
 */
#include "WindowsPowerEventFilter.h"

#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest>

class TestWindowsPowerEventFilter : public QObject
{
    Q_OBJECT
private slots:
    void prepareForSleepOverTheBus();
    void announcements_data();
    void announcements();

private:
    // Sends what logind broadcasts, true before sleep and false after waking. The sender is
    // whichever connection is passed in, so a peer without logind's name can send the very same
    // signal.
    static void emitPrepareForSleep(QDBusConnection &bus, bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                         "PrepareForSleep");
        signal << start;
        QVERIFY(bus.send(signal));
    }
};

void TestWindowsPowerEventFilter::prepareForSleepOverTheBus()
{
    PrivateBus bus;
    QVERIFY(bus.start());
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "power-client");
    QDBusConnection logind = QDBusConnection::connectToBus(bus.address(), "power-logind");
    QDBusConnection stranger = QDBusConnection::connectToBus(bus.address(), "power-stranger");
    QVERIFY(client.isConnected() && logind.isConnected() && stranger.isConnected());
    QVERIFY(logind.registerService("org.freedesktop.login1"));

    WindowsPowerEventFilter filter(client);
    QVERIFY(filter.isWatching());
    QSignalSpy spy(&filter, &WindowsPowerEventFilter::signalWindowsPowerEvent);

    // A peer that does not own logind's name is not listened to. The two
    // round trips order the stranger's signal before the reply the client
    // reads, so it has arrived when the events are processed.
    emitPrepareForSleep(stranger, true);
    QVERIFY(stranger.interface()->isServiceRegistered("org.freedesktop.login1"));
    QVERIFY(client.interface()->isServiceRegistered("org.freedesktop.login1"));
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);

    emitPrepareForSleep(logind, true);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(WindowsPowerEventFilter::isHostAsleep());
    QVERIFY(!WindowsPowerEventFilter::isJustResumed());

    emitPrepareForSleep(logind, false);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(!WindowsPowerEventFilter::isHostAsleep());
    QVERIFY(WindowsPowerEventFilter::isJustResumed());

    // Once per change: a repeated resume announces nothing.
    emitPrepareForSleep(logind, false);
    // Both signals travel in order on one connection, so once the count reaches 3 the repeated
    // resume has been handled too. Had it been announced, entry 2 would be false instead of true.
    emitPrepareForSleep(logind, true);
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).toBool(), true);
    emitPrepareForSleep(logind, false);
    QTRY_COMPARE(spy.count(), 4);

    // The last resume left the shared just-resumed flag set; it would otherwise carry over into
    // the next test.
    WindowsPowerEventFilter::clearJustResumed();
    // Qt keeps named connections in a process-wide registry until they are disconnected by name.
    QDBusConnection::disconnectFromBus("power-client");
    QDBusConnection::disconnectFromBus("power-logind");
    QDBusConnection::disconnectFromBus("power-stranger");
}

void TestWindowsPowerEventFilter::announcements_data()
{
    // Steps: 's' suspend, 'r' resume, 'c' the controller clears just-resumed.
    // Expected: the signals emitted, as 'S' (sleep) and 'W' (wake).
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("emitted");
    QTest::addColumn<bool>("asleep");
    QTest::addColumn<bool>("justResumed");
    QTest::newRow("suspend twice") << "ss" << "S" << true << false;
    // A resume counts as a change even with no suspend before it, as long as just-resumed is not
    // already set.
    QTest::newRow("resume at start") << "r" << "W" << false << true;
    QTest::newRow("resume twice") << "srr" << "SW" << false << true;
    // Here s gives S, r gives W and c clears just-resumed, so the second r gives W again although
    // the host was already awake. Without the c, as in the row above, it stays silent.
    QTest::newRow("resume after clear") << "srcr" << "SWW" << false << true;
    QTest::newRow("sleep again") << "srs" << "SWS" << true << false;
}

void TestWindowsPowerEventFilter::announcements()
{
    QFETCH(QString, steps);
    QFETCH(QString, emitted);
    QFETCH(bool, asleep);
    QFETCH(bool, justResumed);

    // Start from the state of a fresh process.
    const QDBusConnection noBus(QStringLiteral("no-bus"));
    // The resume ends a sleep left by an earlier row, such as "ss", but sets just-resumed, so the
    // clearing has to come second. Nothing is connected to this filter, so its signals do not
    // reach the string recorded below.
    WindowsPowerEventFilter reset(noBus);
    reset.handleResume();
    WindowsPowerEventFilter::clearJustResumed();

    WindowsPowerEventFilter filter(noBus);
    QVERIFY(!filter.isWatching());
    QString seen;
    connect(&filter, &WindowsPowerEventFilter::signalWindowsPowerEvent, this,
            [&seen](bool isSleep) { seen += isSleep ? 'S' : 'W'; });
    // The return value tells suspend from resume, not whether a signal went out: the second s of
    // "ss" must still return true.
    for (QChar step : steps) {
        if (step == 's')
            QVERIFY(filter.handleSuspend());
        else if (step == 'r')
            QVERIFY(!filter.handleResume());
        else
            WindowsPowerEventFilter::clearJustResumed();
    }
    QCOMPARE(seen, emitted);
    QCOMPARE(WindowsPowerEventFilter::isHostAsleep(), asleep);
    QCOMPARE(WindowsPowerEventFilter::isJustResumed(), justResumed);
}

QTEST_GUILESS_MAIN(TestWindowsPowerEventFilter)
#include "tst_WindowsPowerEventFilter.moc"
