// The subscriber registry: who is offered which message, in which order,
// and that a failing subscriber stops nobody.
#include "ZemvoInbox.h"
#include "ZemvoMsgSubscriber.h"
#include "ZemvoMsgSubscriberMgr.h"

#include <QtTest>

#include <memory>

namespace {

// Records every message it is given in one shared journal, so the order
// across subscribers is visible.
class RecordingSubscriber : public ZemvoMsgSubscriber
{
public:
    // The journal is borrowed and must outlive the subscriber, so the tests declare it first. With
    // fails set, processing still writes its entry but reports failure.
    RecordingSubscriber(QString name, QList<int> types, QStringList *journal, bool fails = false)
        : m_name(std::move(name)), m_types(std::move(types)), m_journal(journal), m_fails(fails)
    {
    }
    // Notes the conversation kind before looking at the type, so lastKind is updated even when the
    // answer is no. The third argument plays no part.
    bool handlesMessageType(int convoKind, int messageType, bool) override
    {
        lastKind = convoKind;
        return m_types.contains(messageType);
    }
    // The entry is written before the result is returned, which lets a test see that a failing
    // subscriber was reached. Subscriber "room" given message "m" adds "room:m".
    bool processControlMessage(ZemvoCore::ZemvoMessage *message) override
    {
        m_journal->append(m_name + QLatin1Char(':') + message->msgID);
        return !m_fails;
    }
    // Stays -1 until the subscriber is asked. No row expects -1, so a registry that skips the
    // question fails the comparison instead of passing as kind 0.
    int lastKind = -1;

private:
    QString m_name;
    QList<int> m_types;
    QStringList *m_journal;
    bool m_fails;
};

// The default vGroupID starts with "O", which the kind table below maps to 0. The caller owns the
// message and publishes it by raw pointer.
std::unique_ptr<ZemvoCore::ZemvoInbox> inbox(const QString &id, int type, const QString &vGroupID = "Oabc")
{
    return std::make_unique<ZemvoCore::ZemvoInbox>(0, false, id, vGroupID, type, 0, 1000, 0, QStringLiteral("app"),
                                                   QStringLiteral("user"), 1, nullptr);
}

} // namespace

class TstZemvoMsgSubscribers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a _data slot with its test by name and runs the test once per row, so both
    // must be renamed together.
    void dispatchGoesToHandlersInRegistrationOrder_data();
    void dispatchGoesToHandlersInRegistrationOrder();
    void failingSubscriberDoesNotStopTheOthers();
    void conversationKindComesFromTheFirstLetter_data();
    void conversationKindComesFromTheFirstLetter();
    void destroyingTheRegistryLeavesTheManagers();
};

void TstZemvoMsgSubscribers::dispatchGoesToHandlersInRegistrationOrder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("expected");
    // "room" handles 4001/4002, "verify" 3000, "edit" 9000/9100 and 4002.
    QTest::newRow("room control") << 4001 << QStringList{"room:m"};
    // Type 4002 is in the lists of "room" and "edit" but not "verify", so the one registered
    // between them is skipped and publish must return 2.
    QTest::newRow("two handlers, registration order") << 4002 << QStringList{"room:m", "edit:m"};
    QTest::newRow("key verification") << 3000 << QStringList{"verify:m"};
    QTest::newRow("reaction") << 9100 << QStringList{"edit:m"};
    QTest::newRow("unhandled control type") << 4005 << QStringList{};
    QTest::newRow("text goes to nobody") << 1000 << QStringList{};
    QTest::newRow("placeholder goes to nobody") << -1000 << QStringList{};
}

void TstZemvoMsgSubscribers::dispatchGoesToHandlersInRegistrationOrder()
{
    QFETCH(int, type);
    QFETCH(QStringList, expected);
    QStringList journal;
    // Even a subscriber that claims text and placeholders never gets them.
    RecordingSubscriber room("room", {4001, 4002, 1000, -1000}, &journal);
    RecordingSubscriber verify("verify", {3000}, &journal);
    RecordingSubscriber edit("edit", {9000, 9100, 4002}, &journal);
    ZemvoMsgSubscriberMgr mgr;
    mgr.registerSubscriber(&room);
    mgr.registerSubscriber(&verify);
    mgr.registerSubscriber(&edit);
    mgr.registerSubscriber(&room); // a second registration changes nothing

    auto message = inbox("m", type);
    // Pins the return value to the number of deliveries, 0 where nobody handles the type.
    QCOMPARE(mgr.publish(message.get()), expected.size());
    QCOMPARE(journal, expected);
}

void TstZemvoMsgSubscribers::failingSubscriberDoesNotStopTheOthers()
{
    QStringList journal;
    // Two failures precede the one success, so stopping after either of them would lose "third:m".
    RecordingSubscriber first("first", {4001}, &journal, true);
    RecordingSubscriber second("second", {4001}, &journal, true);
    RecordingSubscriber third("third", {4001}, &journal);
    ZemvoMsgSubscriberMgr mgr;
    for (auto *s : {&first, &second, &third})
        mgr.registerSubscriber(s);

    auto message = inbox("m", 4001);
    // One expected warning per failing subscriber, set up before publish. Qt Test fails the test
    // if an expected message does not arrive, so the count and text must match.
    for (int i = 0; i < 2; ++i)
        QTest::ignoreMessage(QtWarningMsg, "MESSAGE COMMIT: Failure dispatching inbox to subscriber.");
    mgr.publish(message.get());
    QCOMPARE(journal, (QStringList{"first:m", "second:m", "third:m"}));
}

void TstZemvoMsgSubscribers::conversationKindComesFromTheFirstLetter_data()
{
    QTest::addColumn<QString>("vGroupID");
    QTest::addColumn<int>("kind");
    QTest::newRow("room") << "S0a1b" << 1;
    QTest::newRow("group") << "G77" << 2;
    QTest::newRow("one-to-one") << "Oabc" << 0;
    QTest::newRow("lower-case s is not a room") << "s0a1b" << 0;
    // An empty id has no first letter to inspect and must still give 0.
    QTest::newRow("empty") << "" << 0;
}

void TstZemvoMsgSubscribers::conversationKindComesFromTheFirstLetter()
{
    QFETCH(QString, vGroupID);
    QFETCH(int, kind);
    QStringList journal;
    RecordingSubscriber s("s", {4001}, &journal);
    ZemvoMsgSubscriberMgr mgr;
    mgr.registerSubscriber(&s);
    auto message = inbox("m", 4001, vGroupID);
    mgr.publish(message.get());
    QCOMPARE(s.lastKind, kind);
}

void TstZemvoMsgSubscribers::destroyingTheRegistryLeavesTheManagers()
{
    QStringList journal;
    // QPointer turns null when its object is destroyed, which reveals a registry that deletes its
    // subscribers.
    QPointer<RecordingSubscriber> kept = new RecordingSubscriber("kept", {4001}, &journal);
    {
        // The inner scope destroys the registry before the check.
        ZemvoMsgSubscriberMgr mgr;
        mgr.registerSubscriber(kept);
    }
    QVERIFY(!kept.isNull());
    // The subscriber has no parent, so the test frees it. If the check above fails, the object is
    // already gone and this line is not reached.
    delete kept.data();
}

QTEST_GUILESS_MAIN(TstZemvoMsgSubscribers)
#include "tst_zemvomsgsubscribers.moc"
