// The one-to-one manager over a real SQLCipher store and a real core
// session: conversations found again keep their creator and date, pins
// only from the user's own devices and only for one-to-one conversations,
// deletes of groups handed to the room manager, the verification reset.
// Sends and the server's validation run between headless clients.
#include "ConvoTestStart.h"

#include "ZemvoControlMessageFactory.h"
#include "ZemvoConvo.h"
#include "ZemvoGroupControlModifyPrivateProperty.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoOutbox.h"
#include "ZemvoRoomExit.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "MessageBody.pb.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ZemvoCore;

namespace {

// Records each exit as one line of text in call order, so a single comparison shows which method
// was called, for which conversation, and that nothing else was.
class RoomExit : public ZemvoRoomExit
{
public:
    void leaveRoomStart(const QString &vGroupID) override { calls << "leave " + vGroupID; }
    void deleteRoomStart(const QString &vGroupID) override { calls << "delete " + vGroupID; }
    QStringList calls;
};

// A pin as another device sends it, read back as this device reads it.
std::unique_ptr<ZemvoControlMessage> pin(bool pinned)
{
    ZemvoGroupControlModifyPrivateProperty property;
    property.setPinned(pinned);
    MessageBody body;
    const QByteArray bytes = property.serialize();
    // A body that doesn't parse gives a null pointer; pinsOnlyFromOwnDevicesForOneToOne checks one
    // pin for that before it hands any to the manager.
    if (!body.ParseFromArray(bytes.constData(), bytes.size()))
        return nullptr;
    return std::unique_ptr<ZemvoControlMessage>(ZemvoControlMessageFactory::controlMessageFromBody(body, QString()));
}

// The user's own pin as the push channel confirms it: the outbox row with
// its body still in bytes.
ZemvoOutbox *sentPin(const QString &vGroupID, bool pinned)
{
    ZemvoGroupControlModifyPrivateProperty property;
    property.setPinned(pinned);
    auto *outbox = new ZemvoOutbox(MsgState_Sent, int(QDateTime::currentSecsSinceEpoch()), 0, 4014, QByteArray("key"),
                                   QString(), 0, 0, getSelfUser()->userIDHash, QStringLiteral("app-hash"), 0);
    outbox->setPersist(false);
    // The id depends on the conversation alone, so a pin and a later unpin of the same
    // conversation share one msgID, and the unpin must still apply.
    outbox->msgID = QStringLiteral("sent-pin-") + vGroupID;
    outbox->vGroupID = vGroupID;
    outbox->setBodyData(property.serialize(), false, false);
    return outbox;
}

} // namespace

// The slots run in declaration order over one sign-in and one manager, and conversations stay in
// the store between them. The verification test looks up the group G-busy that the delete test
// saved, so those two must keep their order.
class tst_ZemvoOneToOneMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void unknownUserFailsAtOnce();
    void foundAgainKeepsCreatorAndDate();
    void pinsOnlyFromOwnDevicesForOneToOne();
    void deletesOfGroupsGoToTheRoomManager();
    void verificationStateResetsForOneToOneOnly();
    void ownConfirmedSendsApplyToOneToOneOnly();

private:
    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_cat = nullptr;
    std::unique_ptr<ZemvoOneToOneMgr> m_manager;
};

void tst_ZemvoOneToOneMgr::initTestCase()
{
    if (!ConvoTest::signIn(m_dir, ZemvoEditionEnterprise, m_environment))
        return;
    QVERIFY(getSelfUser());
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_cat = ConvoTest::user(QStringLiteral("cat"));
    QVERIFY(m_bob && m_cat);
    m_manager = std::make_unique<ZemvoOneToOneMgr>();
}

void tst_ZemvoOneToOneMgr::cleanupTestCase()
{
    m_manager.reset();
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

void tst_ZemvoOneToOneMgr::unknownUserFailsAtOnce()
{
    QSignalSpy failed(m_manager.get(), &ZemvoOneToOneMgr::signalCreationFailure);
    m_manager->createOneToOne(QStringLiteral("zed"), 0, 0);
    // The count is read straight after the call with no event loop in between, so the failure has
    // to be emitted inside createOneToOne.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Error finding user record for zed"));
}

// Opening the conversation with Bob again must not claim it for the
// signed-in user: Bob made it, on the day it says.
void tst_ZemvoOneToOneMgr::foundAgainKeepsCreatorAndDate()
{
    auto *existing = new ZemvoConvo(ZemvoConvo::generateVGroupID({m_bob}, 0), QString(), {m_bob}, 0,
                                    ZemvoConvo::OneToOne, true, 0, true);
    existing->createdBy = m_bob;
    // Written in the same format as the date the manager sets itself, so if it were overwritten
    // the comparison would find today's date instead.
    existing->createdDate = QStringLiteral("Mon, Jan 5, 2026");
    existing->Save();
    QSignalSpy created(m_manager.get(), &ZemvoOneToOneMgr::oneToOneCreated);

    // Compares pointers: the call has to return this very object. It was built with 0 and is
    // opened with 3600, and that difference must not lead to a second conversation.
    QCOMPARE(m_manager->openOneToOne(m_bob, 3600, 0), existing);
    QCOMPARE(existing->createdBy, m_bob);
    QCOMPARE(existing->createdDate, QStringLiteral("Mon, Jan 5, 2026"));
    // The member list of a one-to-one conversation holds the other person only, not the signed-in
    // user.
    QCOMPARE(existing->membership().memberSnapshot(), QList<ZemvoUser *>{m_bob});

    ZemvoConvo *fresh = m_manager->openOneToOne(m_cat, 3600, 0);
    QVERIFY(fresh && fresh != existing);
    QCOMPARE(fresh->createdBy, getSelfUser());
    QCOMPARE(fresh->createdDate,
             QLocale::c().toString(QDate::currentDate(), QStringLiteral("ddd, MMM d, yyyy")));
    QCOMPARE(fresh->membership().memberSnapshot(), QList<ZemvoUser *>{m_cat});
    // The signal is emitted for the conversation found again as well as for the new one, so entry
    // 0 is Bob's and entry 1 is Cat's.
    QCOMPARE(created.count(), 2);
    QCOMPARE(created.at(1).at(0).toString(), fresh->vGroupID);
}

void tst_ZemvoOneToOneMgr::pinsOnlyFromOwnDevicesForOneToOne()
{
    ZemvoConvo *convo = m_manager->openOneToOne(m_bob, 0, 0);
    auto *room = new ZemvoConvo(QStringLiteral("S-pins"), QStringLiteral("Pins"), {m_bob}, 3600, ZemvoConvo::Room,
                                true, 0, true);
    room->Save();
    QVERIFY(convo && !convo->isPinned());
    QVERIFY(pin(true));

    // Each refused call breaks one condition only: first the sender is Bob, then the conversation
    // is a room. The third call meets both and pins. The temporary message lives until the end of
    // its statement, so the manager can't keep the pointer.
    m_manager->onRecvModifyPrivateProperty(m_bob, convo->vGroupID, pin(true).get());
    QVERIFY(!convo->isPinned());
    m_manager->onRecvModifyPrivateProperty(getSelfUser(), room->vGroupID, pin(true).get());
    QVERIFY(!room->isPinned());
    m_manager->onRecvModifyPrivateProperty(getSelfUser(), convo->vGroupID, pin(true).get());
    QVERIFY(convo->isPinned());
    m_manager->onRecvModifyPrivateProperty(getSelfUser(), convo->vGroupID, pin(false).get());
    QVERIFY(!convo->isPinned());
}

void tst_ZemvoOneToOneMgr::deletesOfGroupsGoToTheRoomManager()
{
    // The member list decides the outcome: with Bob in it the group is left, with nobody in it the
    // group is deleted. The room and the unknown id reach neither method, so four calls give two
    // entries.
    auto *busy = new ZemvoConvo(QStringLiteral("G-busy"), QString(), {m_bob}, 3600, ZemvoConvo::Group, true, 0, true);
    auto *empty = new ZemvoConvo(QStringLiteral("G-empty"), QString(), {}, 3600, ZemvoConvo::Group, true, 0, true);
    auto *room = new ZemvoConvo(QStringLiteral("S-kept"), QString(), {m_bob}, 3600, ZemvoConvo::Room, true, 0, true);
    for (ZemvoConvo *convo : {busy, empty, room})
        convo->Save();
    RoomExit exit;
    m_manager->setRoomExit(&exit);
    for (const char *vGroupID : {"G-busy", "G-empty", "S-kept", "unknown"})
        m_manager->deleteOneToOneStart(QString::fromLatin1(vGroupID));
    // The manager outlives this test while exit is on the stack, so the pointer is taken back
    // before it dangles.
    m_manager->setRoomExit(nullptr);
    QCOMPARE(exit.calls, (QStringList{"leave G-busy", "delete G-empty"}));
    QVERIFY(getConvoWithVGroupID(QStringLiteral("S-kept")));
}

void tst_ZemvoOneToOneMgr::verificationStateResetsForOneToOneOnly()
{
    ZemvoConvo *convo = m_manager->openOneToOne(m_bob, 0, 0);
    ZemvoConvo *group = getConvoWithVGroupID(QStringLiteral("G-busy"));
    QVERIFY(convo && group);
    // Both start from 3, so a reset shows as 0 and an untouched conversation as 3.
    convo->guiVerificationState = 3;
    group->guiVerificationState = 3;
    m_manager->slotClearVerifState(convo->vGroupID);
    m_manager->slotClearVerifState(group->vGroupID);
    QCOMPARE(convo->guiVerificationState, 0);
    QCOMPARE(group->guiVerificationState, 3);
    QCOMPARE(ConvoTest::scalar(QStringLiteral("SELECT guiVerificationState FROM Zemvo_Convo WHERE _id = ?"),
                               {convo->id()}),
             qint64(0));
}

// What the push channel confirmed of the user's own sends applies here
// for one-to-one conversations; a group's is the room manager's.
void tst_ZemvoOneToOneMgr::ownConfirmedSendsApplyToOneToOneOnly()
{
    ZemvoConvo *convo = m_manager->openOneToOne(m_cat, 0, 0);
    auto *group = new ZemvoConvo(QStringLiteral("G-sent"), QString(), {m_cat}, 3600, ZemvoConvo::Group, true, 0, true);
    group->Save();
    QVERIFY(convo && !convo->isPinned());
    for (ZemvoConvo *target : {convo, group}) {
        std::unique_ptr<ZemvoOutbox> sent(sentPin(target->vGroupID, true));
        // True comes back for the group too, although its pin isn't applied, so the result says
        // nothing about the pin and isPinned() has to be checked.
        QVERIFY(m_manager->processSentControlMessage(sent.get()));
    }
    QVERIFY(convo->isPinned());
    QVERIFY(!group->isPinned());
    std::unique_ptr<ZemvoOutbox> unpin(sentPin(convo->vGroupID, false));
    QVERIFY(m_manager->processSentControlMessage(unpin.get()));
    QVERIFY(!convo->isPinned());
}

QTEST_GUILESS_MAIN(tst_ZemvoOneToOneMgr)
#include "tst_ZemvoOneToOneMgr.moc"
