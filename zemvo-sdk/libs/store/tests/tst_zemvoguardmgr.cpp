// The security-level guard over a real SQLCipher store: the levels of a
// login answer and of push-channel permissions, the built-in zero level,
// the switch that an empty level list turns off, and each conversation's
// minimum of its members' and the self user's levels.
#include "ConvoTestStart.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoGuardMgr.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using namespace ZemvoCore;

namespace {

// The number ranks a level and the id names it. Users and permissions refer to the id, while
// minimums compare the number: Secret has id 3 but number 5.
QJsonObject level(int number, int id, const QString &label)
{
    return {{"level", number}, {"id", id}, {"label", label}, {"textColor", "#101010"}, {"bgColor", "#E0E0E0"}};
}

// Three levels: Open (0), Internal (2), Secret (5).
QJsonArray threeLevels()
{
    return {level(0, 1, "Open"), level(2, 2, "Internal"), level(5, 3, "Secret")};
}

// Builds a login answer. Passing Undefined leaves the security_levels key out altogether, which
// the guard treats differently from an empty array.
QJsonObject login(bool enabled, int selfId, const QJsonValue &levels = threeLevels())
{
    QJsonObject config{{"permissions", QJsonObject{{"guardEnabled", enabled}, {"securityLevelId", selfId}}}};
    if (!levels.isUndefined())
        config.insert("security_levels", levels);
    return config;
}

// Gives a fixed marker when the level has no values, so a failed comparison prints it instead of
// dereferencing nothing.
QString labelOf(const ZemvoGuardMgr &guard, const ZemvoGuardMgr::Level &level)
{
    const auto values = guard.valuesOf(level);
    return values ? values->label : QStringLiteral("<none>");
}

} // namespace

// Each test gets a new guard, but the signed-in self user, bob and cat are shared. Their level ids
// carry over from one test to the next, so a test sets those it relies on.
class tst_ZemvoGuardMgr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loginAnswers_data();
    void loginAnswers();
    void emptyLevelListSwitchesTheGuardOffVisibly();
    void levelsUpdateInPlaceAndGo();
    void switchboardPermissions();
    void conversationMinimum();
    void selfLevelRefreshesAndAnnouncesConversations();

private:
    // Owned here; install() is handed only the bare pointer.
    std::unique_ptr<ZemvoGuardMgr> m_guard;
    QTemporaryDir m_dir;
    // Passed to ConvoTest::signIn() in initTestCase() and deleted here after the sign-out.
    EnvironmentMgr *m_environment = nullptr;
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_cat = nullptr;
};

void tst_ZemvoGuardMgr::initTestCase()
{
    if (!ConvoTest::signIn(m_dir, ZemvoEditionEnterprise, m_environment))
        return;
    QVERIFY(getSelfUser());
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_cat = ConvoTest::user(QStringLiteral("cat"));
    QVERIFY(m_bob && m_cat);
}

void tst_ZemvoGuardMgr::init()
{
    m_guard = std::make_unique<ZemvoGuardMgr>();
    ZemvoGuardMgr::install(m_guard.get());
}

// The guard is uninstalled before it is destroyed, so the installed pointer never refers to a
// deleted object.
void tst_ZemvoGuardMgr::cleanup()
{
    ZemvoGuardMgr::install(nullptr);
    m_guard.reset();
}

// The session ends first, and the environment it ran in is deleted last.
void tst_ZemvoGuardMgr::cleanupTestCase()
{
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

void tst_ZemvoGuardMgr::loginAnswers_data()
{
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("zeroLabel");
    QTest::addColumn<QString>("selfLabel");
    QTest::addColumn<int>("memberLevelOf3"); // getLevel(3)'s level number

    QTest::newRow("levels, self Internal") << login(true, 2) << true << "Open" << "Internal" << 5;
    // Id 9 is not in the list, so the self user falls back to the zero level, Open.
    QTest::newRow("self id names no level") << login(true, 9) << true << "Open" << "Open" << 5;
    // With no level numbered 0 in the list the app supplies its own, while ids 2 and 3 still
    // resolve normally.
    QTest::newRow("no zero level")
        << login(true, 2, QJsonArray{level(2, 2, "Internal"), level(5, 3, "Secret")}) << true
        << "App Zero Level Default (Error)" << "Internal" << 5;
    // A missing list leaves the guard on with only the built-in level, so id 3 resolves to number
    // 0. An empty list would switch it off.
    QTest::newRow("no level list") << login(true, 2, QJsonValue::Undefined) << true
                                   << "App Zero Level Default (Error)" << "App Zero Level Default (Error)" << 0;
    // The list still supplies the zero level's label, but id 3 gives 0 and not Secret's 5.
    QTest::newRow("guard off: every id is the zero level") << login(false, 2) << false << "Open" << "Open" << 0;
}

void tst_ZemvoGuardMgr::loginAnswers()
{
    QFETCH(QJsonObject, config);
    QFETCH(bool, enabled);
    QFETCH(QString, zeroLabel);
    QFETCH(QString, selfLabel);
    QFETCH(int, memberLevelOf3);
    QSignalSpy changed(m_guard.get(), &ZemvoGuardMgr::signalGuardConfigChanged);

    QVERIFY(m_guard->doLogin(config, false));
    QCOMPARE(m_guard->guardEnabled(), enabled);
    QCOMPARE(m_guard->property("guardEnabled").toBool(), enabled);
    // The number of signals per login is left open; only that there is at least one matters.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(labelOf(*m_guard, m_guard->zeroLevel()), zeroLabel);
    // The self label is compared only while the guard is on.
    if (enabled)
        QCOMPARE(labelOf(*m_guard, m_guard->selfLevel()), selfLabel);
    QCOMPARE(m_guard->valuesOf(m_guard->getLevel(3))->level, memberLevelOf3);
    const auto zero = m_guard->valuesOf(m_guard->zeroLevel());
    // The built-in level has colours of its own, different from those level() gives, which shows
    // that no value of the list was mixed in.
    if (zero->label.startsWith("App Zero")) {
        QCOMPARE(zero->textColor, QStringLiteral("#FFFFFF"));
        QCOMPARE(zero->bgColor, QStringLiteral("#000000"));
    }
}

// An organisation that withdraws every level must not leave the window
// showing tags of a guard that is gone.
void tst_ZemvoGuardMgr::emptyLevelListSwitchesTheGuardOffVisibly()
{
    QVERIFY(m_guard->doLogin(login(true, 2), false));
    QSignalSpy changed(m_guard.get(), &ZemvoGuardMgr::signalGuardConfigChanged);
    // The expected warnings are registered before the call that logs them; Qt Test fails the test
    // if one does not appear.
    QTest::ignoreMessage(QtWarningMsg, "GUARD MANAGER: No zero security level defined by server, using app default.");
    QTest::ignoreMessage(QtWarningMsg, "GUARD MANAGER: No security levels defined by server, so guard has been disabled.");
    QVERIFY(m_guard->loadLevels(QJsonArray()));
    QVERIFY(!m_guard->guardEnabled());
    // The levels and the switch both change, yet listeners are told once.
    QCOMPARE(changed.count(), 1);
}

void tst_ZemvoGuardMgr::levelsUpdateInPlaceAndGo()
{
    QVERIFY(m_guard->doLogin(login(true, 2), false));
    // These handles do not keep a level alive: they turn null once its object is deleted, which
    // the end of the test relies on.
    const ZemvoGuardMgr::Level internal = m_guard->getLevel(2);
    const ZemvoGuardMgr::Level secret = m_guard->getLevel(3);
    QSignalSpy labelChanged(internal.data(), &ZemvoSecurityLevel::signalLabelChanged);
    QSignalSpy levelChanged(internal.data(), &ZemvoSecurityLevel::signalLevelChanged);
    QSignalSpy config(m_guard.get(), &ZemvoGuardMgr::signalGuardConfigChanged);

    // The same levels again change nothing and say so.
    QVERIFY(!m_guard->loadLevels(threeLevels()));
    QCOMPARE(config.count(), 0);
    QCOMPARE(labelChanged.count(), 0);

    // Internal is renamed, Secret withdrawn.
    QVERIFY(m_guard->loadLevels({level(0, 1, "Open"), level(2, 2, "Staff")}));
    QCOMPARE(labelChanged.count(), 1);
    QCOMPARE(levelChanged.count(), 0);
    // The level is matched by its id and changed in place, so a holder of the old handle sees the
    // new label. Only the label signal fires because the number is still 2.
    QCOMPARE(m_guard->getLevel(2), internal);
    QCOMPARE(labelOf(*m_guard, internal), QStringLiteral("Staff"));
    // The withdrawn id no longer resolves to Secret but falls back to the zero level.
    QCOMPARE(labelOf(*m_guard, m_guard->getLevel(3)), QStringLiteral("Open"));
    QVERIFY(secret); // released by a deferred delete
    // Waits with the event loop running, since a deferred delete is carried out only there.
    QTRY_VERIFY(!secret);
}

void tst_ZemvoGuardMgr::switchboardPermissions()
{
    QVERIFY(m_guard->doLogin(login(false, 0), false));
    QSignalSpy config(m_guard.get(), &ZemvoGuardMgr::signalGuardConfigChanged);
    // Without the flag the guard counts as disabled. It was already off, so the update returns
    // false and sends no signal.
    QTest::ignoreMessage(QtWarningMsg, "GUARD MANAGER: No guardEnabled flag defined by server, using default DISABLED.");
    QVERIFY(!m_guard->updateFromSwitchboard({{"securityLevelId", 3}}));
    QVERIFY(!m_guard->guardEnabled());

    QVERIFY(m_guard->updateFromSwitchboard({{"guardEnabled", true}, {"securityLevelId", 3}}));
    QVERIFY(m_guard->guardEnabled());
    QCOMPARE(labelOf(*m_guard, m_guard->selfLevel()), QStringLiteral("Secret"));
    // The level id is written to the self user as well, not just kept in the guard.
    QCOMPARE(getSelfUser()->getSecurityLevelId(), 3);
    // Counts both updates so far: the first sent nothing, and switching on sent one.
    QCOMPARE(config.count(), 1);
    // A new self level alone is no configuration change.
    QVERIFY(!m_guard->updateFromSwitchboard({{"guardEnabled", true}, {"securityLevelId", 2}}));
    QCOMPARE(labelOf(*m_guard, m_guard->selfLevel()), QStringLiteral("Internal"));
    QCOMPARE(getSelfUser()->getSecurityLevelId(), 2);
}

void tst_ZemvoGuardMgr::conversationMinimum()
{
    QVERIFY(m_guard->doLogin(login(false, 0), false));
    auto *convo = new ZemvoConvo(QStringLiteral("S-minimum"), QStringLiteral("Plans"), {m_bob, m_cat}, 3600,
                                 ZemvoConvo::Room, true, 0, true);
    convo->Save();
    // Bob gets Secret (number 5) and cat Internal (number 2).
    m_bob->setSecurityLevelId(3, false, true);
    m_cat->setSecurityLevelId(2, false, true);
    // Off: nothing is computed and the refresh stays due.
    QVERIFY(!convo->guard.refresh(false));
    QVERIFY(convo->guard.needsRefresh);
    QVERIFY(!convo->guard.minimumValues());

    QVERIFY(m_guard->doLogin(login(true, 3), false));
    // The minimum of bob's 5, cat's 2 and the self user's 5 is 2, so the label is Internal and the
    // room lies below the self level.
    QVERIFY(convo->guard.refresh(false));
    QCOMPARE(convo->guard.minimumValues()->label, QStringLiteral("Internal"));
    QVERIFY(convo->guard.isBelowSelfLevel());
    QVERIFY(convo->guard.guardCheck);
    QVERIFY(!convo->guard.needsRefresh);
    // Nothing is due after the refresh above, so a second call reports no change.
    QVERIFY(!convo->guard.refresh(false));

    // Another level with the same number is no change.
    QVERIFY(m_guard->loadLevels({level(0, 1, "Open"), level(2, 2, "Internal"), level(2, 4, "Partner"),
                                 level(5, 3, "Secret")}));
    m_cat->setSecurityLevelId(4, false, true);
    QVERIFY(!convo->guard.refresh(true));
    QCOMPARE(convo->guard.minimumValues()->label, QStringLiteral("Internal"));

    // Without members the self user's level is the minimum.
    convo->removeUser(m_bob);
    convo->removeUser(m_cat);
    // Only the self user's 5 is left, so the minimum rises from 2 to 5, and a level is not below
    // itself.
    QVERIFY(convo->guard.refresh(true));
    QCOMPARE(convo->guard.minimumValues()->label, QStringLiteral("Secret"));
    QVERIFY(!convo->guard.isBelowSelfLevel());
}

// A push-channel frame lowers the self user's level: every conversation's
// guard follows, and those whose minimum moved are announced.
void tst_ZemvoGuardMgr::selfLevelRefreshesAndAnnouncesConversations()
{
    auto *convo = new ZemvoConvo(QStringLiteral("S-announce"), QStringLiteral("Board"), {m_bob}, 3600,
                                 ZemvoConvo::Room, true, 0, true);
    convo->Save();
    // Bob is at 5 and so is the self user, so the room starts at Secret and only the self level
    // can lower it.
    m_bob->setSecurityLevelId(3, false, true);
    QVERIFY(m_guard->doLogin(login(true, 3), true));
    QCOMPARE(getSelfUser()->getSecurityLevelId(), 3);
    // The relogin applied the self level: the room is refreshed already.
    QCOMPARE(convo->guard.minimumValues()->label, QStringLiteral("Secret"));

    QList<ZemvoDBObject *> announced;
    // Connected after the login, so the list holds only what the following update announces.
    connect(&ZemvoConvoList::instance(), &ZemvoNotifyList::changedItem, this,
            [&announced](ZemvoDBObject *item) { announced << item; });
    // Id 1 is Open with number 0, which takes the room's minimum from 5 to 0.
    m_guard->updateFromSwitchboard({{"guardEnabled", true}, {"securityLevelId", 1}});
    QCOMPARE(getSelfUser()->getSecurityLevelId(), 1);
    QCOMPARE(convo->guard.minimumValues()->label, QStringLiteral("Open"));
    // Asks only that this room is among the announced items, since other conversations may be
    // announced too.
    QVERIFY(announced.contains(convo));
}

QTEST_GUILESS_MAIN(tst_ZemvoGuardMgr)
#include "tst_zemvoguardmgr.moc"
