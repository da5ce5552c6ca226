// Coach-mark tours over the shipped sequences file, with items standing in
// for the screens' QML items and the progress sealed in a signed-in
// user's preferences file.
#include "SessionTestAccount.h"

#include "AnalyticsManager.h"
#include "Branding.h"
#include "CoachMarkMgr.h"
#include "Settings.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoSession.h"

#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Session = ZemvoCore::ZemvoSession;

// One signed-in session and one Branding serve the whole run, while init builds the container,
// settings, analytics and manager afresh for each test. Tests put items on screen through item(),
// start a tour with trigger(), and judge it by the manager's properties, the recorded analytics
// events and the progress read back from the settings.
class TestCoachMarkMgr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void tourRunsAndStaysFinishedAfterRestart();
    void progressIsUnreadableInTheFile();
    void storedVersionDecides_data();
    void storedVersionDecides();
    void skippingTheWelcomeTourStoresItFinished();
    void tourWithoutItemsEndsAtOnce();
    void pendingTriggerIgnoresAnother();
    void quickResponsesNeedTheInsertMenuTour();
    void arrowPointsFollowTheOffset_data();
    void arrowPointsFollowTheOffset();

private:
    void restart();
    QQuickItem *item(const QString &identifier, QPointF arrow = QPointF(0, 12));
    QStringList coachEvents() const;

    QTemporaryDir m_dir;
    Session::Ptr m_session;
    Branding m_branding;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<AnalyticsManager> m_analytics;
    std::unique_ptr<QSignalSpy> m_events;
    std::unique_ptr<CoachMarkMgr> m_manager;
    std::unique_ptr<QQuickItem> m_container;
};

void TestCoachMarkMgr::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Comes before the account is made, so that its store is created in the temporary directory.
    SessionTest::useDataDirectory(m_dir.path() + "/data");
    const QString deviceId = ZemvoAppContext::getDeviceIdentifier();
    SessionTest::Account account = SessionTest::generateAccount(QStringLiteral("coach@example.org"), deviceId);
    QVERIFY(SessionTest::createStore(account));
    // The session stays open until cleanupTestCase, since the tutorial progress is sealed for the
    // signed-in user.
    m_session = Session::login(new ZemvoCore::ZemvoAccount(1), SessionTest::password, deviceId, 5980401);
    QCOMPARE(m_session->status(), 1);
}

void TestCoachMarkMgr::cleanupTestCase()
{
    // The test's own reference is let go first, then the session is closed, and the database last.
    m_session.reset();
    Session::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
}

void TestCoachMarkMgr::init()
{
    // Without the file no tour has any progress, so each test starts as on a first run.
    QFile::remove(getDataFilePath(QStringLiteral("preferences")));
    m_container = std::make_unique<QQuickItem>();
    m_container->setSize(QSizeF(800, 600));
    // Needs the container, which restart() registers with the new manager.
    restart();
}

void TestCoachMarkMgr::cleanup()
{
    // The reverse of how they were built: the manager holds raw pointers to the analytics and the
    // settings, so it goes before them, and the container goes last.
    m_manager.reset();
    m_events.reset();
    m_analytics.reset();
    m_settings.reset();
    m_container.reset();
}

// A new manager over the same preferences file, as after a restart of the
// program; the container stays registered.
void TestCoachMarkMgr::restart()
{
    // The old manager and its helpers are destroyed before new ones are made, so no two managers
    // work on the same file at once.
    m_manager.reset();
    m_events.reset();
    m_analytics.reset();
    m_settings = std::make_unique<Settings>(nullptr);
    AnalyticsManager::Configuration on;
    // Switched on because a switched-off manager announces no events, and the tests read the
    // tours' outcome from eventAdded.
    on.enabled = true;
    m_analytics = std::make_unique<AnalyticsManager>(nullptr, on);
    m_events = std::make_unique<QSignalSpy>(m_analytics.get(), &AnalyticsManager::eventAdded);
    m_manager = std::make_unique<CoachMarkMgr>(&m_branding, m_settings.get(), m_analytics.get());
    m_manager->registerContainer(QVariant::fromValue<QObject *>(m_container.get()));
}

QQuickItem *TestCoachMarkMgr::item(const QString &identifier, QPointF arrow)
{
    // The container is the parent and so the owner; cleanup destroys the items along with it.
    auto *quickItem = new QQuickItem(m_container.get());
    quickItem->setPosition(QPointF(100, 40));
    quickItem->setSize(QSizeF(31, 21));
    // The mask size of 40.7 by 30.2 has fractions on purpose, so that a test can see how they are
    // cut to whole pixels.
    m_manager->registerItem(QVariant::fromValue<QObject *>(quickItem), identifier, 40.7, 30.2, arrow);
    return quickItem;
}

QStringList TestCoachMarkMgr::coachEvents() const
{
    QStringList names;
    // The first argument of eventAdded is the event's name.
    for (const QList<QVariant> &event : *m_events)
        names.append(event.at(0).toString());
    return names;
}

void TestCoachMarkMgr::tourRunsAndStaysFinishedAfterRestart()
{
    item(QStringLiteral("FIN_SecurityCode"));
    item(QStringLiteral("FIN_Verify"), QPointF(-8, 0));
    // The fingerprint screen may ask for no delay; its first mark shows at once.
    m_manager->trigger(QStringLiteral("firstFingerprintFirstView"), false);
    QVERIFY(m_manager->showCoachMark());
    QVariantMap shown = m_manager->coachParameters();
    QCOMPARE(shown.value("title").toString(), QStringLiteral("Security Code"));
    // The expected origin is the middle of the item with the fraction dropped: 100 + 31 / 2 =
    // 115.5 gives 115, and 40 + 21 / 2 = 50.5 gives 50. The size is cut the same way, from 40.7 to
    // 40 and from 30.2 to 30.
    QCOMPARE(shown.value("maskOrigin").toPoint(), QPoint(115, 50));
    QCOMPARE(shown.value("maskWidth").toInt(), 40);
    QCOMPARE(shown.value("maskHeight").toInt(), 30);
    QCOMPARE(shown.value("showSkipButton").toBool(), true);

    // "FIN_Scan" has no item on screen: the tour passes over it.
    m_manager->coachMarkClosed(QStringLiteral("FIN_SecurityCode"), QStringLiteral("FIN_Scan"));
    shown = m_manager->coachParameters();
    QCOMPARE(shown.value("description").toString(), QStringLiteral("FIN_Verify"));
    // The last mark offers no skip button, since nothing is left to skip.
    QCOMPARE(shown.value("showSkipButton").toBool(), false);
    // This item's arrow offset is (-8, 0), to the left of it, so the arrow points east, back at
    // the item.
    QCOMPARE(shown.value("arrowPoints").toInt(), int(CoachMarkMgr::East));
    m_manager->coachMarkClosed(QStringLiteral("FIN_Verify"), QStringLiteral("finished"));
    QVERIFY(!m_manager->showCoachMark());
    QCOMPARE(coachEvents(), QStringList{"Coachmark firstFingerprintFirstSequence finished"});

    restart();
    // Registered again, so that the tour stays away because of the stored progress and not for
    // want of an item.
    item(QStringLiteral("FIN_SecurityCode"));
    m_manager->trigger(QStringLiteral("firstFingerprintFirstView"), false);
    QVERIFY(!m_manager->showCoachMark());
    QVERIFY(m_manager->currentSequence().isEmpty());
}

void TestCoachMarkMgr::progressIsUnreadableInTheFile()
{
    m_manager->trigger(QStringLiteral("appReset"));
    // The welcome popup is up as soon as the trigger returns, so it can be closed without waiting
    // for the delay.
    m_manager->tutorialPopupClosed(CoachMarkMgr::SkipTutorial);
    QFile file(getDataFilePath(QStringLiteral("preferences")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // The key's name stays legible in the file, which proves that progress was written at all; the
    // two checks after it show that the entry itself isn't.
    QVERIFY(raw.contains("tutorial"));
    QVERIFY(!raw.contains("welcomeScreenSequence"));
    QVERIFY(!raw.contains("finished"));
    // The same settings object reads the entry back in clear: the tour, its version, and the next
    // mark or "finished".
    QCOMPARE(m_settings->loadTutorialProgress(), QStringList{"welcomeScreenSequence,2,finished"});
}

// The shipped welcome tour is at version 2, the contacts tour at version 1.
void TestCoachMarkMgr::storedVersionDecides_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("startsAt"); // empty: not shown
    QTest::addColumn<bool>("popup");
    // An older stored version starts the tour over, popup included, whether it was finished or
    // half-way.
    QTest::newRow("finished at an older version") << "welcomeScreenSequence,1,finished" << "appReset" << "CM_CreateRoom" << true;
    QTest::newRow("half-way at an older version") << "welcomeScreenSequence,1,CM_CreateConvo" << "appReset" << "CM_CreateRoom" << true;
    // At the same version the tour resumes at the stored mark, and the popup, which belongs to a
    // fresh start, is left out.
    QTest::newRow("half-way at this version") << "welcomeScreenSequence,2,CM_CreateConvo" << "appReset" << "CM_CreateConvo" << false;
    QTest::newRow("finished at this version") << "welcomeScreenSequence,2,finished" << "appReset" << "" << false;
    QTest::newRow("finished at a newer version") << "firstContactScreenSequence,2,finished" << "firstContactsScreenView" << "" << false;
    // Version 0 isn't accepted, so the entry counts as absent although it says "finished".
    QTest::newRow("faulty entry is ignored") << "welcomeScreenSequence,0,finished" << "appReset" << "CM_CreateRoom" << true;
}

void TestCoachMarkMgr::storedVersionDecides()
{
    QFETCH(QString, stored);
    QFETCH(QString, event);
    QFETCH(QString, startsAt);
    QFETCH(bool, popup);
    // The marks that the rows may start at all have an item, so an empty start can come only from
    // the stored progress.
    for (const char *identifier : {"CM_CreateRoom", "CM_CreateConvo", "CS_IButton"})
        item(QLatin1String(identifier));
    // The manager already exists at this point, so the test also requires that progress is read no
    // earlier than the trigger.
    m_settings->saveTutorialProgress({stored});
    m_manager->trigger(event);
    // Waits out the trigger's delay; for a finished tour there is nothing pending and this passes
    // at once.
    QTRY_VERIFY(!m_manager->triggerPending());
    QCOMPARE(m_manager->currentIdentifier(), startsAt);
    QCOMPARE(m_manager->showTutorialPopup(), popup);
    // While the popup is up the first mark is already current but held back, so the two are never
    // shown together.
    QCOMPARE(m_manager->showCoachMark(), !startsAt.isEmpty() && !popup);
}

void TestCoachMarkMgr::skippingTheWelcomeTourStoresItFinished()
{
    item(QStringLiteral("CM_CreateRoom"));
    QSignalSpy popup(m_manager.get(), &CoachMarkMgr::showTutorialPopupChanged);
    m_manager->trigger(QStringLiteral("appReset"));
    QVERIFY(m_manager->showTutorialPopup());
    m_manager->tutorialPopupClosed(CoachMarkMgr::SkipTutorial);
    QVERIFY(!m_manager->showTutorialPopup());
    // One change when the popup opens and one when it closes.
    QCOMPARE(popup.count(), 2);
    QVERIFY(!m_manager->showCoachMark());
    QCOMPARE(coachEvents(), QStringList{"Coachmark welcomeScreenSequence skipped"});
    // Skipped and finished differ in the analytics event alone; the stored entry is the same, so a
    // skipped tour doesn't return.
    QCOMPARE(m_settings->loadTutorialProgress(), QStringList{"welcomeScreenSequence,2,finished"});
}

void TestCoachMarkMgr::tourWithoutItemsEndsAtOnce()
{
    m_manager->trigger(QStringLiteral("profileCardMySectionFirstView"));
    // No item is registered, yet the tour does start; that there is nothing to show is found out
    // after the delay.
    QVERIFY(m_manager->triggerPending());
    QTRY_VERIFY(!m_manager->triggerPending());
    QVERIFY(!m_manager->showCoachMark());
    QCOMPARE(coachEvents(), QStringList{"Coachmark profileCardMySectionSequence finished"});
    // The tour counts as finished although no mark was seen, so it won't be tried again at this
    // version.
    QCOMPARE(m_settings->loadTutorialProgress(), QStringList{"profileCardMySectionSequence,1,finished"});
}

void TestCoachMarkMgr::pendingTriggerIgnoresAnother()
{
    item(QStringLiteral("CS_IButton"));
    item(QStringLiteral("SN_MyProfile"));
    m_manager->trigger(QStringLiteral("firstContactsScreenView"));
    m_manager->trigger(QStringLiteral("sideNavMenuFirstView"));
    // The second trigger is dropped, not queued: the first tour stays current even though the
    // other one has an item as well.
    QCOMPARE(m_manager->currentSequence(), QStringLiteral("firstContactScreenSequence"));
    QTRY_VERIFY(m_manager->showCoachMark());
    QCOMPARE(m_manager->coachParameters().value("description").toString(), QStringLiteral("CS_IButton"));

    // The contacts list calls its tour off while it is still pending.
    m_manager->endCurrentSequence();
    m_events->clear();
    // Ending the tour may have stored progress. Wiping it and restarting makes sure that the tour
    // below stays away because of cancelTrigger and for no other reason.
    m_settings->saveTutorialProgress({});
    restart();
    item(QStringLiteral("CS_IButton"));
    m_manager->trigger(QStringLiteral("firstContactsScreenView"));
    m_manager->cancelTrigger(QStringLiteral("firstContactsScreenView"));
    // Longer than the delay, so a trigger that had survived the cancelling would have shown its
    // mark by now.
    QTest::qWait(CoachMarkMgr::triggerDelayMs + 100);
    QVERIFY(!m_manager->showCoachMark());
}

void TestCoachMarkMgr::quickResponsesNeedTheInsertMenuTour()
{
    item(QStringLiteral("MAIM_QuickResponse"));
    m_manager->trigger(QStringLiteral("messageAreaInsertMenuQuickResponsesFirstView"));
    // Refused at once rather than after the delay: nothing is pending and no tour is current,
    // because the insert-menu tour isn't finished.
    QVERIFY(!m_manager->triggerPending());
    QVERIFY(m_manager->currentSequence().isEmpty());

    m_settings->saveTutorialProgress({QStringLiteral("messageAreaInsertMenuSequence,1,finished")});
    // The new manager knows none of the old one's items, hence the second registration below.
    restart();
    item(QStringLiteral("MAIM_QuickResponse"));
    m_manager->trigger(QStringLiteral("messageAreaInsertMenuQuickResponsesFirstView"));
    // The tour becomes current when it is triggered, so this needn't wait for the delay.
    QCOMPARE(m_manager->currentSequence(), QStringLiteral("messageAreaInsertMenuQuickResponsesSequence"));
}

void TestCoachMarkMgr::arrowPointsFollowTheOffset_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<int>("points");
    // The sideways offset decides when it isn't zero, even if the vertical one is larger: 5.4
    // against -9 still gives west. The arrow lies to the right of the item and points back at it.
    QTest::newRow("right") << QPointF(5.4, -9) << int(CoachMarkMgr::West);
    QTest::newRow("left") << QPointF(-5, 9) << int(CoachMarkMgr::East);
    // 0.3 rounds to 0, so the vertical offset decides; an arrow below the item points north.
    QTest::newRow("below") << QPointF(0.3, 7) << int(CoachMarkMgr::North);
    QTest::newRow("above") << QPointF(0, -7) << int(CoachMarkMgr::South);
    // Both parts round to 0, which leaves no direction.
    QTest::newRow("none") << QPointF(0.2, -0.4) << int(CoachMarkMgr::Unknown);
}

void TestCoachMarkMgr::arrowPointsFollowTheOffset()
{
    QFETCH(QPointF, offset);
    QFETCH(int, points);
    item(QStringLiteral("FIN_SecurityCode"), offset);
    // Triggered without the delay, so the parameters can be read on the next line.
    m_manager->trigger(QStringLiteral("firstFingerprintFirstView"), false);
    QCOMPARE(m_manager->coachParameters().value("arrowOffset").toPoint(), offset.toPoint());
    QCOMPARE(m_manager->coachParameters().value("arrowPoints").toInt(), points);
}

// Quick items need a GUI application, hence not the guiless main.
QTEST_MAIN(TestCoachMarkMgr)
#include "tst_CoachMarkMgr.moc"
