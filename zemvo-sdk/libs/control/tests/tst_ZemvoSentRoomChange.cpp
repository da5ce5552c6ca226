// The user's own room change reaches the secure room manager twice: its
// send's completion on the GUI thread and the push channel's confirmation
// on the channel's thread. Over a real SQLCipher store, the two are applied
// one after the other in either order and, started together, one at a time
// (ThreadSanitizer watches that run); every order leaves the same room.
#include "ConvoTestStart.h"

#include "ZemvoConvo.h"
#include "ZemvoMessageSender.h"
#include "ZemvoMsgSubscriberMgr.h"
#include "ZemvoOutbox.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoSendContext.h"

#include <QPointer>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace ZemvoCore;

namespace {

class RecordingSender : public ZemvoMessageSender
{
public:
    bool sendControlMessage(ZemvoSendContext *context) override
    {
        sent.append(context);
        return true;
    }
    bool queueConvoBackup() override { return true; }
    QList<QPointer<ZemvoSendContext>> sent;
};

// What a room holds once its change is applied.
struct RoomOutcome
{
    QString title;
    int ttl = 0;
    bool inSentState = false;
    int events = 0;
    QString rowText;
    int mismatches = 0;

    bool operator==(const RoomOutcome &other) const
    {
        return title == other.title && ttl == other.ttl && inSentState == other.inSentState
            && events == other.events && rowText == other.rowText && mismatches == other.mismatches;
    }
};

char *toString(const RoomOutcome &outcome)
{
    return QTest::toString(QStringLiteral("title %1, ttl %2, in sent state %3, %4 events, text \"%5\", %6 mismatches")
                               .arg(outcome.title)
                               .arg(outcome.ttl)
                               .arg(outcome.inSentState)
                               .arg(outcome.events)
                               .arg(outcome.rowText)
                               .arg(outcome.mismatches));
}

enum class Order { ConfirmationFirst, CompletionFirst, Together };

// Lets the channel's stand-in go. On pthreads, which ThreadSanitizer sees
// (Qt's own waits are not instrumented).
class Gate
{
public:
    void open()
    {
        const std::lock_guard<std::mutex> locker(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_opened.wait(locker, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

} // namespace

class tst_ZemvoSentRoomChange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyOrderLeavesTheSameRoom();

private:
    RoomOutcome applyRenaming(const QString &vGroupID, Order order);

    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoUser *m_bob = nullptr;
    std::unique_ptr<ZemvoSecureRoomMgr> m_mgr;
    RecordingSender m_sender;
    ZemvoMsgSubscriberMgr m_registry;
};

void tst_ZemvoSentRoomChange::initTestCase()
{
    StoreTest::LogCapture::instance().install();
    if (!ConvoTest::signIn(m_dir, 0, m_environment))
        return;
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    QVERIFY(m_bob);
    // The self user listed too, as a signed-in client has it.
    ConvoTest::storeAndList({m_bob, getSelfUser()});
    m_mgr = std::make_unique<ZemvoSecureRoomMgr>();
    m_registry.setMessageSender(&m_sender);
    m_registry.setSecureRoomMgr(m_mgr.get());
}

void tst_ZemvoSentRoomChange::cleanupTestCase()
{
    for (const QPointer<ZemvoSendContext> &context : qAsConst(m_sender.sent))
        delete context.data();
    RowTest::signOut();
    m_registry.setSecureRoomMgr(nullptr);
    m_mgr.reset();
    ConvoTest::removeHooks();
    delete m_environment;
}

// The moderator renames a room; the server's confirmation (on a thread
// standing for the push channel's) and the send's completion (here, the
// GUI thread) then come in the given order.
RoomOutcome tst_ZemvoSentRoomChange::applyRenaming(const QString &vGroupID, Order order)
{
    auto *room = new ZemvoConvo(vGroupID, QStringLiteral("Plans"), {m_bob}, 3600, ZemvoConvo::Room, true, 0, true);
    room->addModerator(getSelfUser(), false);
    room->setCurrentRoomStateId(QByteArray(32, 'p'));
    room->Save();
    // Either thread may tell of a mismatch.
    std::atomic<int> mismatches{0};
    const QMetaObject::Connection told = connect(m_mgr.get(), &ZemvoSecureRoomMgr::signalStateKeyMismatch, this,
                                                 [&mismatches] { ++mismatches; }, Qt::DirectConnection);
    const int before = m_sender.sent.size();
    m_mgr->editSecureRoomConfigStart(vGroupID, 7200, QStringLiteral("Plans for June"), QString(),
                                     room->getModeratorHashes(), 0, false, {});
    if (m_sender.sent.size() != before + 1)
        return {};
    ZemvoSendContext *context = m_sender.sent.last();
    ZemvoOutbox *row = context->outbox();
    QByteArray parent;
    QByteArray identifier;
    row->getRoomStateIds(parent, identifier);

    Gate go;
    std::thread channel([this, row, &go] {
        go.pass();
        m_mgr->processSentControlMessage(row);
    });
    const auto completion = [context] {
        emit context->signalRequestCompleted(context);
        QCoreApplication::processEvents();
    };
    if (order == Order::ConfirmationFirst) {
        go.open();
        channel.join();
        completion();
    } else if (order == Order::CompletionFirst) {
        completion();
        go.open();
        channel.join();
    } else {
        go.open();
        completion();
        channel.join();
    }
    disconnect(told);
    room = getConvoWithVGroupID(vGroupID);
    if (!room)
        return {};
    return {room->getVGroupTag(),      int(room->destructTime), room->currentRoomStateId() == identifier,
            int(room->syncMgr.events().size()), row->bodyText, mismatches.load()};
}

void tst_ZemvoSentRoomChange::everyOrderLeavesTheSameRoom()
{
    const RoomOutcome first = applyRenaming(QStringLiteral("S-confirmation-first"), Order::ConfirmationFirst);
    QCOMPARE(first.title, QStringLiteral("Plans for June"));
    QCOMPARE(first.ttl, 7200);
    QVERIFY(first.inSentState);
    QVERIFY(first.rowText.contains(QStringLiteral("Plans for June")));
    QCOMPARE(first.mismatches, 0);
    QCOMPARE(applyRenaming(QStringLiteral("S-completion-first"), Order::CompletionFirst), first);
    // Started together, many times over: each room ends the same, and the
    // two threads never touch it at once.
    for (int round = 0; round < 25; ++round)
        QCOMPARE(applyRenaming(QStringLiteral("S-together-%1").arg(round), Order::Together), first);
}

QTEST_GUILESS_MAIN(tst_ZemvoSentRoomChange)
#include "tst_ZemvoSentRoomChange.moc"
