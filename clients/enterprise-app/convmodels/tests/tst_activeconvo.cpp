// The open conversation as the window reads it, over a real SQLCipher
// store and the conversation list manager: the expiry limits against the
// network's maximums, one change signal per value, the security level and
// the notice bar, the suspect-member warning, the viewed mark, the
// first-view coach mark, the notify list and the running call.
#include "ConvoListTestSupport.h"

#include "ActiveConvoController.h"
#include "AnalyticsManager.h"
#include "Branding.h"
#include "CoachMarkMgr.h"
#include "ConvoGuardLevels.h"
#include "ConvoModelMgr.h"
#include "ConvoNotifyMsg.h"

#include "ZemvoUser.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <map>

using namespace ZemvoCore;

namespace {

// The security-level guard as conversation control will answer it: one
// level per conversation, refreshes counted.
class Guard : public ConvoGuardLevels
{
public:
    bool guardEnabled() const override { return enabled; }
    // Only records the call. The levels stay as the test set them, so a test can tell a request
    // for a refresh from a change of level.
    void refresh(ZemvoConvo *convo, bool force) override { refreshes << qMakePair(convo->vGroupID, force); }
    ConvoSecurityLevel levelOf(ZemvoConvo *convo) const override
    {
        // A conversation that the test gave no level gets a default one, which is the "without a
        // level" case of the notice bar.
        const auto found = levels.find(convo->vGroupID);
        return found == levels.end() ? ConvoSecurityLevel() : found->second;
    }

    bool enabled = true;
    std::map<QString, ConvoSecurityLevel> levels;
    QList<QPair<QString, bool>> refreshes;
};

// A controller and the list manager over the store's conversation list.
struct Window
{
    // The parts are joined in a fixed order: the manager gets the QML context, sets up its models
    // for the controller and takes in the conversations, and only then does the controller get the
    // manager. Conversations made before the window are therefore in the list from the start.
    explicit Window(Settings *settings, CoachMarkMgr *coach = nullptr)
        : controller(coach)
        , manager(settings)
    {
        manager.setRootContext(engine.rootContext());
        manager.setupModels(&controller);
        manager.attachConvos(&ZemvoConvoList::instance());
        controller.setConvoModelMgr(&manager);
    }
    // The conversation list is one for the process and outlives the window, so the manager has to
    // let go of it before it is destroyed.
    ~Window() { manager.detachConvos(); }

    ActiveConvoController controller;
    QQmlEngine engine;
    // Declared after the engine and so destroyed before it, which keeps the root context alive as
    // long as the manager holds it.
    ConvoModelMgr manager;
};

} // namespace

class tst_ActiveConvo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void limitsAgainstTheServerMaximums_data();
    void limitsAgainstTheServerMaximums();
    void eachValueHasItsOwnSignal();
    void guardLevelAndNoticeBar();
    void guardSwitchedOffKeepsItsValues();
    void noticeWordingFollowsConversationKind();
    void suspectMembersAreReported();
    void viewedMarkFollowsTheOpenConversation();
    void firstViewStartsTheTour_data();
    void firstViewStartsTheTour();
    void notifyListAndRunningCall();
    void windowFocusIsSilentWithNothingOpen();

private:
    // Open from the first test to the last; only the conversations are released in between.
    ConvoListTest::Store m_store;
    // Both users are made once and stay valid across the tests, as cleanup releases conversations
    // and not users.
    ZemvoUser *m_carl = nullptr;
    ZemvoUser *m_dana = nullptr;
};

void tst_ActiveConvo::initTestCase()
{
    QVERIFY(m_store.open(QStringLiteral("ann")));
    m_carl = ConvoTest::user(QStringLiteral("carl"));
    m_dana = ConvoTest::user(QStringLiteral("dana"));
    QVERIFY(m_carl && m_dana);
    // Dana alone gets a full name. The notify list test relies on it: she appears there under her
    // name and her ID, Carl under his ID only.
    m_dana->firstName = QStringLiteral("Dana");
    m_dana->lastName = QStringLiteral("Ray");
}

void tst_ActiveConvo::cleanup()
{
    // Puts back the maximums that the limits test changes, so that later tests do not see their
    // conversations cut down to them.
    m_store.environment->setMaxMessageTTL(qlonglong(2592000));
    m_store.environment->setMaxMessageBOR(qlonglong(0));
    // The list items refer to conversations, so they go first. Their deferred deletes are carried
    // out at once by the next line, and only then are the conversations released.
    ConvoModel::deleteAllConvoItems();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZemvoConvo::releaseAllConvos();
}

void tst_ActiveConvo::cleanupTestCase()
{
    m_store.close();
}

void tst_ActiveConvo::limitsAgainstTheServerMaximums_data()
{
    QTest::addColumn<int>("ttl");
    QTest::addColumn<int>("maxTTL");
    QTest::addColumn<int>("bor");
    QTest::addColumn<int>("maxBOR");
    QTest::addColumn<int>("shownTTL");
    QTest::addColumn<int>("shownBOR");
    QTest::newRow("within the maximums") << 3600 << 7200 << 30 << 60 << 3600 << 30;
    // The smaller value wins: 7200 against a maximum of 3600 shows 3600.
    QTest::newRow("TTL above the maximum") << 7200 << 3600 << 0 << 0 << 3600 << 0;
    // A BOR of 0 means none is set, so where the network has a maximum that maximum is shown: 0
    // against 60 gives 60.
    QTest::newRow("no BOR, a maximum") << 3600 << 7200 << 0 << 60 << 3600 << 60;
    // A maximum of 0 sets no bound, so the 30 stays.
    QTest::newRow("a BOR, no maximum") << 3600 << 7200 << 30 << 0 << 3600 << 30;
    QTest::newRow("BOR above the maximum") << 3600 << 7200 << 90 << 60 << 3600 << 60;
    // A negative BOR is passed through as it is, neither raised to the maximum nor treated like 0.
    QTest::newRow("BOR -1") << 3600 << 7200 << -1 << 60 << 3600 << -1;
}

void tst_ActiveConvo::limitsAgainstTheServerMaximums()
{
    QFETCH(int, ttl);
    QFETCH(int, maxTTL);
    QFETCH(int, bor);
    QFETCH(int, maxBOR);
    m_store.environment->setMaxMessageTTL(qlonglong(maxTTL));
    m_store.environment->setMaxMessageBOR(qlonglong(maxBOR));
    // The row's tag is part of the ID, so each row opens a conversation of its own.
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("l-") + QTest::currentDataTag(), m_carl);
    convo->destructTime = ttl;
    convo->bor = bor;
    Window window(m_store.settings.get());
    QVERIFY(window.controller.activateConvo(convo->vGroupID));
    QTEST(window.controller.convoTTL(), "shownTTL");
    QTEST(window.controller.convoBOR(), "shownBOR");
}

// The header binds each value to its own signal: a change of the title
// announces the title only, and a refresh that changes nothing is silent.
void tst_ActiveConvo::eachValueHasItsOwnSignal()
{
    ZemvoConvo *room = ConvoListTest::room(QStringLiteral("s-room"), QStringLiteral("Planning"), {m_carl, m_dana});
    room->roomPurpose = QStringLiteral("Dates");
    ConvoListTest::oneToOne(QStringLiteral("s-carl"), m_carl);
    Window window(m_store.settings.get());
    ActiveConvoController &controller = window.controller;
    QVERIFY(controller.activateConvo(QStringLiteral("s-room")));
    QCOMPARE(controller.convoTitle(), QStringLiteral("Planning"));
    QCOMPARE(controller.convoPurpose(), QStringLiteral("Dates"));
    QVERIFY(controller.isSecureRoom() && !controller.isConvoOneToOne());
    QCOMPARE(controller.convoType(), ActiveConvoController::SECURE_ROOM);

    const QMetaObject *meta = controller.metaObject();
    std::map<QByteArray, std::unique_ptr<QSignalSpy>> spies;
    // Starts at the offset to skip properties inherited from QObject. Those of the controller are
    // found through the meta-object, so a new property is covered without a change here.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal())
            spies[property.name()] = std::make_unique<QSignalSpy>(&controller, property.notifySignal());
    }
    // Holds only if each property of the controller has a change signal; adding one without NOTIFY
    // fails here.
    QCOMPARE(spies.size(), size_t(meta->propertyCount() - meta->propertyOffset()));
    // Gives the names announced since the last call and empties the spies, so each step below sees
    // its own changes only. The map is sorted, so the names come in alphabetical order.
    const auto announced = [&] {
        QStringList names;
        for (auto &[name, spy] : spies) {
            if (!spy->isEmpty())
                names << QString::fromLatin1(name);
            spy->clear();
        }
        return names;
    };
    // The spies were made after the opening, so its signals are not counted, and this refresh
    // finds nothing new.
    controller.refreshConvoProperties();
    QCOMPARE(announced(), QStringList());

    room->setVGroupTag(QStringLiteral("Launch"));
    // The change passes through the list item first and then the controller, so the item has to be
    // updated before the refresh.
    window.manager.findByVGroupId(QStringLiteral("s-room"))->updateFromConvo(true);
    controller.refreshConvoProperties();
    // The tag takes the place of the room's name as the title.
    QCOMPARE(controller.convoTitle(), QStringLiteral("Launch"));
    QCOMPARE(announced(), QStringList{QStringLiteral("convoTitle")});

    // Going from a room to a one-to-one changes several values at once, and each must announce
    // itself.
    QVERIFY(controller.activateConvo(QStringLiteral("s-carl")));
    QVERIFY(controller.isConvoOneToOne() && !controller.isSecureRoom());
    const QStringList changed = announced();
    for (const char *name : {"convoTitle", "convoPurpose", "isSecureRoom", "isConvoOneToOne", "vgroupID"})
        QVERIFY2(changed.contains(QLatin1String(name)), name);
    QVERIFY(!changed.contains(QStringLiteral("convoTTL"))); // both 3600
}

// A conversation below the network's required level shows the warning in
// the notice bar; a dismissal holds until the bar is reset by the next
// opening, and a conversation without a level has the placeholder texts.
void tst_ActiveConvo::guardLevelAndNoticeBar()
{
    ConvoListTest::room(QStringLiteral("g-low"), QStringLiteral("Low"), {m_carl});
    ConvoListTest::room(QStringLiteral("g-none"), QStringLiteral("None"), {m_dana});
    // Made before the window and so destroyed after it, because the controller keeps only a
    // pointer to the guard.
    Guard guard;
    // Here 3 is the level's ID and 20 the level itself, as the checks below show. The final true
    // puts the conversation below the required level.
    guard.levels[QStringLiteral("g-low")] = {true, 3, 20, QStringLiteral("Restricted"), QStringLiteral("#ffffff"),
                                             QStringLiteral("#aa0000"), true};
    Window window(m_store.settings.get());
    ActiveConvoController &controller = window.controller;
    controller.setGuardLevels(&guard);
    ConvoNotifyMsg *notice = controller.notifyMsg();

    QVERIFY(controller.activateConvo(QStringLiteral("g-low")));
    // Opening asks for one refresh of that conversation and does not force it.
    QCOMPARE(guard.refreshes, (QList<QPair<QString, bool>>{{QStringLiteral("g-low"), false}}));
    QVERIFY(controller.guardCheck());
    QVERIFY(controller.guardWarning());
    QCOMPARE(controller.guardLevelId(), 3);
    QCOMPARE(controller.guardLevel(), 20);
    QCOMPARE(controller.guardLabel(), QStringLiteral("Restricted"));
    QCOMPARE(controller.guardTextColor(), QStringLiteral("#ffffff"));
    QCOMPARE(notice->msgType(), int(ConvoNotifyMsg::GuardNotifyMsg));
    QCOMPARE(notice->guardLabel(), QStringLiteral("Restricted"));
    QCOMPARE(notice->guardBgColor(), QStringLiteral("#aa0000"));
    // Dismissing sets a mark on the notice; the refresh that follows finds the same warning and
    // must not clear it.
    notice->setMsgAck(true);
    controller.refreshConvoProperties();
    QVERIFY(notice->msgAck()); // the same warning stays dismissed

    controller.setGuardCheck(false);
    QVERIFY(!controller.guardCheck());
    // The switch is written to the conversation itself and not only held by the controller.
    QVERIFY(!getConvoWithVGroupID(QStringLiteral("g-low"))->guard.guardCheck);

    QVERIFY(controller.activateConvo(QStringLiteral("g-none")));
    QVERIFY(!controller.guardWarning());
    QCOMPARE(controller.guardLevelId(), 0);
    QCOMPARE(controller.guardLabel(), QStringLiteral("<invalid label>"));
    QCOMPARE(controller.guardTextColor(), QStringLiteral("#111111"));
    QCOMPARE(controller.guardBgColor(), QStringLiteral("#000000"));
    // Type 0 is an empty notice bar. The dismissal made for the other conversation is gone as
    // well, since opening resets it.
    QCOMPARE(notice->msgType(), 0);
    QVERIFY(!notice->msgAck());

    QVERIFY(controller.activateConvo(QStringLiteral("g-low")));
    QVERIFY(!notice->msgAck()); // opened again: the warning shows again
    QCOMPARE(notice->msgType(), int(ConvoNotifyMsg::GuardNotifyMsg));
    controller.slotGuardConfigChanged();
    // A change of the guard's configuration forces the refresh, unlike an opening.
    QCOMPARE(guard.refreshes.last(), qMakePair(QStringLiteral("g-low"), true));
}

void tst_ActiveConvo::guardSwitchedOffKeepsItsValues()
{
    ConvoListTest::room(QStringLiteral("o-low"), QStringLiteral("Low"), {m_carl});
    ConvoListTest::room(QStringLiteral("o-other"), QStringLiteral("Other"), {m_dana});
    Guard guard;
    guard.levels[QStringLiteral("o-low")] = {true, 3, 20, QStringLiteral("Restricted"), QStringLiteral("#ffffff"),
                                             QStringLiteral("#aa0000"), true};
    Window window(m_store.settings.get());
    window.controller.setGuardLevels(&guard);
    QVERIFY(window.controller.activateConvo(QStringLiteral("o-low")));
    // The level is changed together with the switch. If the disabled guard were still read, the
    // warning would vanish, so its staying shows that the old values were kept.
    guard.enabled = false;
    guard.levels[QStringLiteral("o-low")].belowRequired = false;
    window.controller.refreshGuard();
    QVERIFY(window.controller.guardWarning());
    QCOMPARE(window.controller.guardLabel(), QStringLiteral("Restricted"));
    QCOMPARE(window.controller.notifyMsg()->msgType(), int(ConvoNotifyMsg::GuardNotifyMsg));
}

// The warning of a one-to-one conversation speaks of the conversation; a
// room's keeps the room's wording, also after a one-to-one was open.
void tst_ActiveConvo::noticeWordingFollowsConversationKind()
{
    ConvoListTest::room(QStringLiteral("k-room"), QStringLiteral("Low"), {m_carl});
    ConvoListTest::oneToOne(QStringLiteral("k-carl"), m_carl);
    Guard guard;
    // Both conversations share one level, so any difference in the texts comes from the kind of
    // conversation.
    const ConvoSecurityLevel low{true, 3, 20, QStringLiteral("Restricted"), QStringLiteral("#ffffff"),
                                  QStringLiteral("#aa0000"), true};
    guard.levels[QStringLiteral("k-room")] = low;
    guard.levels[QStringLiteral("k-carl")] = low;
    Window window(m_store.settings.get());
    window.controller.setGuardLevels(&guard);
    ConvoNotifyMsg *notice = window.controller.notifyMsg();

    // The one-to-one comes first on purpose: its wording must not stick when the room is opened
    // after it.
    QVERIFY(window.controller.activateConvo(QStringLiteral("k-carl")));
    QCOMPARE(notice->msgType(), int(ConvoNotifyMsg::GuardNotifyMsg));
    // The bot notice follows the same wording, although the bar shows the guard's warning here.
    for (const QString &text : {notice->guardLeadText(), notice->guardAdviceText(), notice->botNoticeText()}) {
        QVERIFY2(!text.contains(QStringLiteral("room")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("conversation")), qPrintable(text));
    }
    QVERIFY(window.controller.activateConvo(QStringLiteral("k-room")));
    QCOMPARE(notice->guardLeadText(), QStringLiteral("Members of this room may have a lower security level: "));
    QCOMPARE(notice->guardAdviceText(), QStringLiteral("Don't share any sensitive information in this room."));
}

// A user ID that mixes Latin and Cyrillic letters (a Cyrillic "а" here)
// can pass for another; opening its conversation reports it.
void tst_ActiveConvo::suspectMembersAreReported()
{
    // The bytes d0 b0 are the UTF-8 form of the Cyrillic letter, so the ID looks like "carl" but
    // is another user. The escape ends before the r only because r is not a hex digit; a letter
    // from a to f there would be read as part of it.
    ZemvoUser *spoof = ConvoTest::user(QString::fromUtf8("c\xd0\xb0rl"));
    QVERIFY(spoof);
    ConvoListTest::room(QStringLiteral("x-room"), QStringLiteral("Mixed"), {m_carl, spoof});
    ConvoListTest::oneToOne(QStringLiteral("x-carl"), m_carl);
    Window window(m_store.settings.get());
    QList<QList<ZemvoUser *>> reports;
    connect(&window.controller, &ActiveConvoController::convoDetectSuspectUsers, this,
            [&reports](const QList<ZemvoUser *> &users) { reports << users; });
    QVERIFY(window.controller.activateConvo(QStringLiteral("x-carl")));
    QCOMPARE(reports.size(), 0);
    QVERIFY(window.controller.activateConvo(QStringLiteral("x-room")));
    // One report with the spoofed user alone: Carl is in the same room and is not listed.
    QCOMPARE(reports, QList<QList<ZemvoUser *>>{{spoof}});
}

void tst_ActiveConvo::viewedMarkFollowsTheOpenConversation()
{
    ZemvoConvo *carl = ConvoListTest::oneToOne(QStringLiteral("v-carl"), m_carl);
    ZemvoConvo *dana = ConvoListTest::oneToOne(QStringLiteral("v-dana"), m_dana);
    Window window(m_store.settings.get());
    QVERIFY(window.controller.activateConvo(QStringLiteral("v-carl")));
    QVERIFY(carl->isActive && !dana->isActive);
    QVERIFY(window.controller.activateConvo(QStringLiteral("v-dana")));
    QVERIFY(!carl->isActive && dana->isActive);
    // Opening an unknown ID fails, but it still closes the open conversation, so neither one is
    // marked as viewed afterwards.
    QVERIFY(!window.controller.activateConvo(QStringLiteral("v-gone")));
    QVERIFY(!carl->isActive && !dana->isActive);
    QVERIFY(window.controller.activateConvo(QStringLiteral("v-carl")));
    // Opened again just before, so that the landing page has a mark to take away.
    window.controller.activateLandingPage();
    QVERIFY(!carl->isActive);
}

void tst_ActiveConvo::firstViewStartsTheTour_data()
{
    QTest::addColumn<bool>("room");
    QTest::addColumn<QString>("sequence");
    QTest::newRow("room") << true << "roomManagementSequence";
    // A one-to-one uses the sequence named for group conversations.
    QTest::newRow("one-to-one") << false << "groupConvoManagementSequence";
}

// The tour is due once per kind of conversation; the manager waits its
// delay before it shows the first mark.
void tst_ActiveConvo::firstViewStartsTheTour()
{
    QFETCH(bool, room);
    const QString id = room ? QStringLiteral("t-room") : QStringLiteral("t-carl");
    if (room)
        ConvoListTest::room(id, QStringLiteral("Tour"), {m_carl});
    else
        ConvoListTest::oneToOne(id, m_carl);
    Branding branding;
    // Declared before the window, whose controller holds a pointer to it, so it is destroyed after
    // the controller.
    CoachMarkMgr coach(&branding, m_store.settings.get(), nullptr);
    Window window(m_store.settings.get(), &coach);
    QVERIFY(window.controller.activateConvo(id));
    // The sequence is chosen but still waiting for its delay. No event loop runs in between, so
    // the test does not depend on timing.
    QVERIFY(coach.triggerPending());
    QTEST(coach.currentSequence(), "sequence");
}

void tst_ActiveConvo::notifyListAndRunningCall()
{
    ZemvoConvo *room = ConvoListTest::room(QStringLiteral("n-room"), QStringLiteral("Calls"), {m_carl, m_dana});
    ConvoListTest::oneToOne(QStringLiteral("n-carl"), m_carl);
    Window window(m_store.settings.get());
    ActiveConvoController &controller = window.controller;
    // With nothing open both values are empty, and asking for them is allowed.
    QCOMPARE(controller.convoNotifyList(), QStringList());
    QCOMPARE(controller.activeCallInfo(), QVariantMap());

    QVERIFY(controller.activateConvo(QStringLiteral("n-carl")));
    QCOMPARE(controller.convoNotifyList(), QStringList()); // nobody to mention in a one-to-one
    QVERIFY(controller.activateConvo(QStringLiteral("n-room")));
    // "@all" leads and the rest is sorted by character code, which puts the capital D before the
    // small letters. The full name is joined without its space, and the signed-in user, ann, is
    // listed too.
    QCOMPARE(controller.convoNotifyList(),
             (QStringList{"@all", "@DanaRay", "@ann", "@carl", "@dana"}));
    QVERIFY(!controller.convoMeetingInProgress());

    ZemvoCallRecord call;
    call.callId = QStringLiteral("call-1");
    call.vGroupID = QStringLiteral("n-room");
    call.active = true;
    // Writing the call to the room announces nothing by itself; the controller notices it at the
    // refresh below.
    room->currentCall = call;
    QSignalSpy meeting(&controller, &ActiveConvoController::convoMeetingInProgressChanged);
    controller.refreshConvoProperties();
    QCOMPARE(meeting.count(), 1);
    QVERIFY(controller.convoMeetingInProgress());
    QCOMPARE(controller.activeCallInfo().value(QStringLiteral("callID")).toString(), QStringLiteral("call-1"));
}

void tst_ActiveConvo::windowFocusIsSilentWithNothingOpen()
{
    ConvoListTest::oneToOne(QStringLiteral("w-carl"), m_carl);
    Window window(m_store.settings.get());
    QSignalSpy changed(&window.controller, &ActiveConvoController::mainWindowActiveChanged);
    QVERIFY(window.controller.mainWindowActive());
    window.controller.setMainWindowActive(false);
    QVERIFY(!window.controller.mainWindowActive());
    // The value did change, but with no conversation open there is no signal.
    QCOMPARE(changed.count(), 0);
    QVERIFY(window.controller.activateConvo(QStringLiteral("w-carl")));
    window.controller.setMainWindowActive(true);
    window.controller.setMainWindowActive(true);
    // One signal for the whole test: opening the conversation sent none, and setting the same
    // value again is silent.
    QCOMPARE(changed.count(), 1);
}

QTEST_MAIN(tst_ActiveConvo)
#include "tst_activeconvo.moc"
