// The in-call notification bubble's timer and the incoming-call banner
// state, with the front controller played by a recording stand-in.

#include "InCallNotificationMgr.h"
#include "IncomingCallActions.h"
#include "IncomingCallHelper.h"

#include <ZemvoConvo.h>
#include <ZemvoUser.h>

#include <QtTest>

namespace {

// A Qt message handler is a plain function without state, so it finds the active capture through
// this pointer. It is null while no LogCapture lives.
QStringList *captured = nullptr;

// Keeps the text alone, so tests cannot tell a warning from a debug line. Nothing is passed on to
// the previous handler.
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (captured)
        captured->append(message);
}

// Collects the log lines written while it lives.
struct LogCapture
{
    // A message that arrives between the installation and the assignment finds a null pointer and
    // is dropped.
    LogCapture() : previous(qInstallMessageHandler(capture)) { captured = &lines; }
    // The pointer is cleared first because the list dies right after this body. It goes back to
    // null and not to an outer capture, so captures must not be nested. Restoring the handler
    // gives Qt Test its own log output back.
    ~LogCapture()
    {
        captured = nullptr;
        qInstallMessageHandler(previous);
    }
    int count(const QString &line) const { return int(lines.count(line)); }
    QStringList lines;
    QtMessageHandler previous;
};

// Keeps the meeting flag of each accept in order, so a test sees both how often and with what
// value the helper forwarded.
struct RecordingFrontController : IncomingCallActions
{
    void handleAcceptCall(bool meeting) override { accepted << meeting; }
    void handleDeclineCall() override { ++declined; }
    QList<bool> accepted;
    int declined = 0;
};

// Finds the timer as a QObject child of the manager; it would return null if the manager held the
// timer without being its parent.
QTimer *timerOf(InCallNotificationMgr &mgr)
{
    return mgr.findChild<QTimer *>();
}

} // namespace

// Each test builds its own manager or helper, so no state passes between them. Remaining times are
// compared with ranges, because the clock runs between the start and the reading. The helper gets
// a null front controller wherever a test neither accepts nor declines.
class tst_InCallNotices : public QObject
{
    Q_OBJECT
private slots:
    void timerStartsAndExtends();
    void addToTimerOnlyWhileRunning();
    void timeoutFires();
    void userActionHidesAndLogs();
    void meetingOrOneToOne_data();
    void meetingOrOneToOne();
    void missingCallerChangesNothing();
    void ringingLogsOnlyOnChange();
    void acceptOnlyWhileRinging();
    void declineAlwaysForwards();
    void clearStopsRingingInOneStep();
};

void tst_InCallNotices::timerStartsAndExtends()
{
    InCallNotificationMgr mgr;
    QTimer *timer = timerOf(mgr);
    QVERIFY(timer && !timer->isActive());
    mgr.startTimer();
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    // The default run is 3500 ms; the lower bound allows a slow machine half a second.
    QVERIFY(timer->remainingTime() > 3000 && timer->remainingTime() <= 3500);
    // Again while running: the time left plus a second, the argument unused.
    mgr.startTimer(100);
    // About 3500 left plus 1000 makes 4500. Restarting with the argument would have left at most
    // 100.
    QVERIFY(timer->remainingTime() > 4000 && timer->remainingTime() <= 4500);
    mgr.stopTimer();
    QVERIFY(!timer->isActive());
}

void tst_InCallNotices::addToTimerOnlyWhileRunning()
{
    InCallNotificationMgr mgr;
    QTimer *timer = timerOf(mgr);
    // Adding time to an idle timer must not start it, or a bubble's timeout could fire with
    // nothing shown.
    mgr.addToTimer(500);
    QVERIFY(!timer->isActive());
    mgr.startTimer(1000);
    mgr.addToTimer(500);
    // 1000 plus 500 gives 1500 at most. Without the addition no more than 1000 could be left, so
    // the lower bound proves it.
    QVERIFY(timer->remainingTime() > 1000 && timer->remainingTime() <= 1500);
}

void tst_InCallNotices::timeoutFires()
{
    InCallNotificationMgr mgr;
    QSignalSpy timedOut(&mgr, &InCallNotificationMgr::timeout);
    mgr.startTimer(20);
    QTRY_COMPARE(timedOut.count(), 1);
    // A direct call emits the signal too, with no timer running.
    mgr.timeOut();
    QCOMPARE(timedOut.count(), 2);
}

void tst_InCallNotices::userActionHidesAndLogs()
{
    InCallNotificationMgr mgr;
    QSignalSpy hidden(&mgr, &InCallNotificationMgr::hideNotification);
    LogCapture log;
    // No timer runs here and no reference is passed: the bubble is still told to hide, and the
    // reference is logged as -1.
    mgr.userAction(InCallNotificationMgr::Button2);
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(log.lines, (QStringList{"user selected button 2", "action for reference #-1"}));
    // Started again so that the next action has a running timer to stop.
    mgr.startTimer();
    mgr.userAction(InCallNotificationMgr::Dismissed, 7);
    QVERIFY(!timerOf(mgr)->isActive());
    // Skips the two lines of the first action. The exact comparison also means that startTimer()
    // may log nothing in between.
    QCOMPARE(log.lines.mid(2), (QStringList{"user dismissed the notification", "action for reference #7"}));
}

void tst_InCallNotices::meetingOrOneToOne_data()
{
    QTest::addColumn<int>("convoType"); // -1: no conversation
    QTest::addColumn<bool>("invitation");
    QTest::addColumn<bool>("meeting");
    // Only a one-to-one conversation without an invitation is no meeting. An invitation turns it
    // into one, and a missing conversation counts as a meeting even uninvited.
    QTest::newRow("one-to-one") << int(ZemvoCore::ZemvoConvo::OneToOne) << false << false;
    QTest::newRow("one-to-one, invited") << int(ZemvoCore::ZemvoConvo::OneToOne) << true << true;
    QTest::newRow("room") << int(ZemvoCore::ZemvoConvo::Room) << false << true;
    QTest::newRow("group") << int(ZemvoCore::ZemvoConvo::Group) << false << true;
    QTest::newRow("no conversation") << -1 << false << true;
}

void tst_InCallNotices::meetingOrOneToOne()
{
    QFETCH(int, convoType);
    QFETCH(bool, invitation);
    QFETCH(bool, meeting);
    ZemvoCore::ZemvoUser caller;
    caller.userID = QStringLiteral("bob@example.org");
    ZemvoCore::ZemvoConvo convo;
    convo.convoType = convoType;
    IncomingCallHelper helper(nullptr);
    QSignalSpy ringing(&helper, &IncomingCallHelper::callRingingChanged);
    // The row value -1 is turned into a null conversation here; the convo object set up above is
    // then left unused.
    helper.showIncomingCall(QStringLiteral("Bob is calling"), QStringLiteral("Video call"), &caller,
                            convoType < 0 ? nullptr : &convo, invitation);
    QCOMPARE(helper.callMeeting(), meeting);
    QVERIFY(helper.callRinging());
    QCOMPARE(ringing.count(), 1);
    QCOMPARE(helper.userId(), caller.userID);
    QCOMPARE(helper.callStatusMsg(), QStringLiteral("Bob is calling"));
    QCOMPARE(helper.callSubStatusMsg(), QStringLiteral("Video call"));
}

void tst_InCallNotices::missingCallerChangesNothing()
{
    IncomingCallHelper helper(nullptr);
    LogCapture log;
    helper.showIncomingCall(QStringLiteral("status"), QStringLiteral("sub"), nullptr, nullptr, false);
    QVERIFY(!helper.callRinging());
    QVERIFY(helper.callStatusMsg().isEmpty());
    // The whole log is compared, so a ringing line written before the caller is checked would fail
    // this too.
    QCOMPARE(log.lines, QStringList{"[VV ICH] Caller is NULL"});
}

void tst_InCallNotices::ringingLogsOnlyOnChange()
{
    IncomingCallHelper helper(nullptr);
    QSignalSpy ringing(&helper, &IncomingCallHelper::callRingingChanged);
    QSignalSpy ringBack(&helper, &IncomingCallHelper::callRingBackChanged);
    LogCapture log;
    helper.setCallRinging(true);
    helper.setCallRinging(true);
    helper.setCallRingBack(true);
    helper.setCallRingBack(true);
    QCOMPARE(ringing.count(), 1);
    QCOMPARE(ringBack.count(), 1);
    QCOMPARE(log.count("[VV ICH] CALL RINGING CHANGED TO true"), 1);
    QCOMPARE(log.count("[VV ICH] CALL RINGBACK CHANGED TO true"), 1);
}

void tst_InCallNotices::acceptOnlyWhileRinging()
{
    RecordingFrontController front;
    IncomingCallHelper helper(&front);
    // Set to true so that the recorded value has to come from the helper's flag and not from a
    // default of false.
    helper.setCallMeeting(true);
    helper.callAccepted();
    QVERIFY(front.accepted.isEmpty());
    helper.setCallRinging(true);
    helper.callAccepted();
    // The first accept ends the ringing, so a second one, as from a double click, is not
    // forwarded.
    helper.callAccepted();
    QCOMPARE(front.accepted, QList<bool>{true});
    QVERIFY(!helper.callRinging());
}

void tst_InCallNotices::declineAlwaysForwards()
{
    RecordingFrontController front;
    IncomingCallHelper helper(&front);
    helper.setCallRinging(true);
    LogCapture log;
    helper.callDeclined();
    helper.callDeclined();
    QCOMPARE(front.declined, 2);
    QVERIFY(!helper.callRinging());
    // Both declines reach the front controller but only one is logged, as the ringing is over by
    // the second.
    QCOMPARE(log.count("[VV ICH] call declined"), 1);
}

void tst_InCallNotices::clearStopsRingingInOneStep()
{
    ZemvoCore::ZemvoUser caller;
    caller.userID = QStringLiteral("bob@example.org");
    IncomingCallHelper helper(nullptr);
    helper.showIncomingCall(QStringLiteral("Bob is calling"), QStringLiteral("sub"), &caller, nullptr, false);
    QStringList order;
    // Connected after showIncomingCall(), so the list holds the signals of clear() alone.
    connect(&helper, &IncomingCallHelper::userIdChanged, this, [&order] { order << "userId"; });
    connect(&helper, &IncomingCallHelper::callRingingChanged, this, [&order] { order << "callRinging"; });
    connect(&helper, &IncomingCallHelper::callStatusMsgChanged, this, [&order] { order << "callStatusMsg"; });
    connect(&helper, &IncomingCallHelper::callSubStatusMsgChanged, this, [&order] { order << "callSubStatusMsg"; });
    helper.clear();
    // Fixes the order in which listeners hear of the reset, and that each signal comes exactly
    // once: the user goes first, the ringing stops next, the texts go last.
    QCOMPARE(order, (QStringList{"userId", "callRinging", "callStatusMsg", "callSubStatusMsg"}));
    QVERIFY(helper.userId().isEmpty());
    QVERIFY(!helper.callRinging());
    QVERIFY(helper.callStatusMsg().isEmpty() && helper.callSubStatusMsg().isEmpty());
}

// Timers and signals need an event loop but no display, so this runs without a window system.
QTEST_GUILESS_MAIN(tst_InCallNotices)
#include "tst_incallnotices.moc"
