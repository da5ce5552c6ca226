/*
 * Checks the common bases of services and managers: when a service records and resets the time it
 * left the logged-in state, that the state type is known by name, and which status values count as
 * errors. Small subclasses make the bases usable here, and a fake clock makes the recorded times
 * exact.
 */
#include "FakeClock.h"
#include "ZemvoManager.h"
#include "ZemvoServiceBase.h"

#include <QMetaType>
#include <QSignalSpy>
#include <QTest>

namespace {
class PushService : public ZemvoServiceBase
{
public:
    // Sets the member directly, so setServiceState(), whose time keeping is under test, has not
    // run yet.
    PushService() { m_serviceState = ZemvoServiceStates::Constructed; }
    void connectServices() override {}
};

class Wrapper : public ZemvoManager
{
};
}

class TestZemvoServiceBases : public QObject
{
    Q_OBJECT

private slots:
    void leftLoggedInTime_data();
    void leftLoggedInTime();
    void stateTypeIsRegisteredByName();
    void managerStatus();
};

// Each row: states applied in order, clock moved one second before each, and
// the expected left-logged-in time afterwards (clock starts at 100).
void TestZemvoServiceBases::leftLoggedInTime_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("first change is kept") << QList<int>{4, 1} << qint64(101);
    QTest::newRow("logged in resets") << QList<int>{4, 2} << qint64(0);
    // State 4 at 101 records 101, state 2 at 102 resets it to 0, and state 1 at 103 records 103.
    QTest::newRow("new time after login") << QList<int>{4, 2, 1} << qint64(103);
    QTest::newRow("login only") << QList<int>{2} << qint64(0);
}

void TestZemvoServiceBases::leftLoggedInTime()
{
    QFETCH(QList<int>, states);
    QFETCH(qint64, expected);
    FakeClock clock;
    PushService service;
    qint64 now = 100;
    for (int state : states) {
        clock.set(++now);
        service.setServiceState(state);
        QCOMPARE(service.serviceState(), state);
    }
    QCOMPARE(service.leftLoggedInTime(), expected);
}

void TestZemvoServiceBases::stateTypeIsRegisteredByName()
{
    registerZemvoServiceStateMetaType();
    // The name resolves to the id of int itself, not to a new type.
    QCOMPARE(QMetaType::type("ZemvoServiceState"), int(QMetaType::Int));
}

void TestZemvoServiceBases::managerStatus()
{
    Wrapper manager;
    QVERIFY(!manager.hasError());
    // A negative status is an error; a later positive one clears it.
    manager.setStatus(-3);
    QVERIFY(manager.hasError());
    manager.setStatus(1);
    QVERIFY(!manager.hasError());
}

QTEST_GUILESS_MAIN(TestZemvoServiceBases)
#include "tst_ZemvoServiceBases.moc"
