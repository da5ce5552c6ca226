// The runtime's wiring checked by what it does, with the runtime started
// against the local test server over TLS and two users registered through
// its own task service: a text sent through the facade by one user reaches
// the other user's store by the push channel (the channel's frame goes to
// the commit worker, which opens it, stores its row and announces it in the
// one-to-one conversation), and the sender is then named where a file's
// metadata names its people. A text that arrives while its recipient is
// signed in is stored in the same transaction that consumes its key pair.
#include "NetworkTestServer.h"
#include "QueuedSignalSpy.h"
#include "RegisteredClients.h"
#include "RuntimeWithTestServer.h"
#include "StoreTransactionLog.h"
#include "TaskServiceFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoFileMetadata.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageCommitThread.h"
#include "ZemvoMessageService.h"
#include "ZemvoRuntime.h"
#include "ZemvoSendContext.h"
#include "ZemvoTextSend.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using ZemvoCore::ZemvoRuntime;
using Session = ZemvoCore::ZemvoSession;

namespace {
char g_program[] = "zemvo";
const QString kAnn = QStringLiteral("ann@example.org");
const QString kBob = QStringLiteral("bob@example.org");
constexpr int kWait = 60000;

bool loginMessageService()
{
    ZemvoMessageService *service = ZemvoRuntime::getMessageService();
    QueuedSignalSpy state(service, &ZemvoMessageService::signalState);
    return ZemvoRuntime::loginMessageService() && (ZemvoRuntime::isMessageServiceLoggedIn() || state.wait(kWait));
}

bool loginPushChannel()
{
    const Session::Ptr session = Session::activeSession();
    const QJsonObject identity = ZemvoServerSessionCodec::activeSessionIdentityJson(false);
    return session
           && ZemvoRuntime::loginSwitchboard(identity.value("uname").toString(), identity.value("appid").toString(),
                                             session->authToken(), session->networkId(), true);
}

bool contactBackupDue()
{
    const Session::Ptr session = Session::activeSession();
    return session && session->account() && session->account()->needsBackup;
}

// A text from the signed-in user to Bob through the facade, once the server
// took it; else what failed.
QString sendToBob(QObject *receiver, const QString &text)
{
    // Shared: a completion after a timed-out wait still has it.
    const auto sent = std::make_shared<bool>(false);
    QString error;
    if (!ZemvoRuntime::sendText(
            kBob, text, receiver,
            [sent](ZemvoSendContext *done) { *sent = done->result == 1 && done->apiStatus == 0; }, &error))
        return error;
    return QTest::qWaitFor([sent] { return *sent; }, kWait) ? QString() : QStringLiteral("the send did not go through");
}

// The push channel closed first, then the message service and the session.
bool signOutOfAll()
{
    ZemvoRuntime::logoutSwitchboard(false);
    return QTest::qWaitFor([] { return !ZemvoRuntime::isSwitchboardLoggedIn(); }, kWait)
           && ZemvoRuntime::logoutMessageService(0) && ZemvoRuntime::signOut();
}

// The received texts the signed-in user's conversations hold, by server id.
QHash<QString, QString> receivedTexts()
{
    QHash<QString, QString> texts;
    ZemvoRuntime::visitMessages(QString(), [&texts](ZemvoCore::ZemvoMessage *message) {
        if (message->isInbox())
            texts.insert(message->msgID, message->bodyText);
    });
    return texts;
}
} // namespace

class TestZemvoRuntimeReceive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void textFromThePushChannelIsStoredInItsConversation();
    void liveTextIsStoredWithItsKeyPairsConsumption();

private:
    nettest::RuntimeTestBed m_bed;
};

void TestZemvoRuntimeReceive::initTestCase()
{
    QJsonObject accounts = nettest::defaultAccounts();
    QJsonArray list = accounts.value("accounts").toArray();
    list.append(QJsonObject{{"userId", kAnn}, {"isActive", true}});
    list.append(QJsonObject{{"userId", kBob}, {"isActive", true}});
    accounts.insert("accounts", list);
    const QString failed = m_bed.start(g_program, accounts);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(m_bed.clients->registerUser(kBob, "bob"));
    QVERIFY(m_bed.clients->registerUser(kAnn, "ann"));
}

void TestZemvoRuntimeReceive::cleanupTestCase()
{
    m_bed.stop();
}

void TestZemvoRuntimeReceive::textFromThePushChannelIsStoredInItsConversation()
{
    // Ann sends through the facade: the message service posts it to Bob's
    // device.
    QVERIFY(m_bed.clients->signIn(kAnn, "ann"));
    QVERIFY(loginMessageService());
    const QString text = QStringLiteral("over the push channel");
    const QString failure = sendToBob(this, text);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // A send with callbacks that goes through runs only its success
    // callback, once, on the receiver's thread.
    QString composeError;
    ZemvoSendContext *second = ZemvoTextSend::compose(kBob, QStringLiteral("second"), &composeError);
    QVERIFY2(second, qPrintable(composeError));
    int succeeded = 0, failed = 0;
    QThread *callbackThread = nullptr;
    const QPointer<ZemvoSendContext> accepted = ZemvoRuntime::sendMessageWithCallbacks(
        second, this, [&] { ++succeeded; callbackThread = QThread::currentThread(); }, [&] { ++failed; });
    QVERIFY(accepted);
    QTRY_VERIFY_WITH_TIMEOUT(accepted.isNull(), kWait);
    QTest::qWait(50);
    QCOMPARE(succeeded, 1);
    QCOMPARE(failed, 0);
    QCOMPARE(callbackThread, QThread::currentThread());
    QVERIFY(ZemvoRuntime::logoutMessageService(0));
    QVERIFY(ZemvoRuntime::signOut());

    // Bob signs in; the channel's sign-in sync brings the message.
    QVERIFY(m_bed.clients->signIn(kBob, "bob"));
    QVERIFY(loginMessageService());
    QVERIFY(loginPushChannel());
    QHash<QString, QString> texts;
    QElapsedTimer timer;
    timer.start();
    while (texts.size() < 2 && timer.elapsed() < kWait) {
        QTest::qWait(50);
        texts = receivedTexts();
    }
    QCOMPARE(texts.size(), 2);
    const QString msgId = texts.key(text);
    QVERIFY(!msgId.isEmpty());
    QCOMPARE(texts.key(QStringLiteral("second")).isEmpty(), false);
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoDBAdapter::messageExists(msgId), kWait);
    // A file's uploader, saver or changer is named from the store.
    ZemvoCore::ZemvoUser *sender = nullptr;
    ZemvoRuntime::visitMessages(QString(), [&sender, &msgId](ZemvoCore::ZemvoMessage *message) {
        if (message->msgID == msgId)
            sender = message->getSenderUser();
    });
    QVERIFY(sender && !sender->serverIDHash.isEmpty());
    QVERIFY(!sender->getDisplayName(true).isEmpty());
    QCOMPARE(ZemvoFileMetadata::displayNameForUserHash(sender->serverIDHash), sender->getDisplayName(true));
    QCOMPARE(ZemvoFileMetadata::displayNameForUserHash(QStringLiteral("no such user")), QString());
    // The sync's end sends the contact backup that Ann's new row made due:
    // the runtime stops once it has gone, not while it is on the wire.
    QTRY_VERIFY_WITH_TIMEOUT(!contactBackupDue(), kWait);
}

void TestZemvoRuntimeReceive::liveTextIsStoredWithItsKeyPairsConsumption()
{
    // Bob, signed in by the test before, signs out while Ann writes to him;
    // her text is taken from his mailbox, to come live once he is signed in
    // again and his sign-in sync has ended.
    const QString bobApp = ZemvoServerSessionCodec::activeSessionIdentityJson(false).value("appid").toString();
    QVERIFY(!bobApp.isEmpty());
    QVERIFY(signOutOfAll());
    // Ann writes over her own push channel, as the server's logon lets her.
    QVERIFY(m_bed.clients->signIn(kAnn, "ann"));
    QVERIFY(loginMessageService());
    QVERIFY(loginPushChannel());
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoRuntime::isSwitchboardLoggedIn(), kWait);
    const QString text = QStringLiteral("while bob is signed in");
    const QString failure = sendToBob(this, text);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(signOutOfAll());
    QJsonObject live;
    for (const QJsonValue &waiting : m_bed.server->mailbox(bobApp).value("messages").toArray())
        if (waiting.toObject().value("msgType").toInt() == 1000)
            live = waiting.toObject();
    const QString msgId = live.value("msgID").toString();
    QVERIFY(!msgId.isEmpty());
    QCOMPARE(m_bed.server->mailbox(bobApp, QJsonArray{msgId}).value("acknowledged").toInt(), 1);

    QVERIFY(m_bed.clients->signIn(kBob, "bob"));
    ZemvoMessageService *service = ZemvoRuntime::getMessageService();
    QueuedSignalSpy syncEnded(service, &ZemvoMessageService::signalDownloadAtLoginEnd);
    QVERIFY(loginMessageService());
    QVERIFY(loginPushChannel());
    QVERIFY(syncEnded.count() > 0 || syncEnded.wait(kWait));

    // The commit worker's own connection is watched from here on.
    ZemvoMessageCommitThread *worker = service->commitWorker();
    StoreTransactionLog log;
    bool watching = false;
    QMetaObject::invokeMethod(worker, [&] { watching = log.install(); }, Qt::BlockingQueuedConnection);
    QVERIFY(watching);
    const QJsonObject stored = m_bed.server->switchboard(
        {{"op", "store"}, {"app", bobApp}, {"messageId", msgId}, {"messageType", live.value("msgType")},
         {"fromUser", live.value("sender")}, {"fromApp", live.value("senderAppId")},
         {"vgroupId", live.value("vgroupid")}, {"body", live.value("packet")}, {"timestamp", live.value("seconds")}});
    QCOMPARE(stored.value("msgID").toString(), msgId);
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoDBAdapter::messageExists(msgId), kWait);
    QMetaObject::invokeMethod(worker, [&] { log.remove(); }, Qt::BlockingQueuedConnection);
    QCOMPARE(receivedTexts().value(msgId), text);

    // The row and its key pair's expiry are one commit, with no commit of
    // the pair before it.
    const QList<QStringList> commits = log.committed();
    const QString row = QStringLiteral("insert Zemvo_Message"), pair = QStringLiteral("update Zemvo_KeyPair");
    int withRow = -1;
    for (int i = 0; i < commits.size() && withRow < 0; ++i)
        withRow = commits.at(i).contains(row) ? i : -1;
    QVERIFY2(withRow >= 0, qPrintable(QString::number(commits.size()) + " commits, none with the row"));
    QVERIFY2(commits.at(withRow).contains(pair), qPrintable(commits.at(withRow).join(", ")));
    for (int i = 0; i < withRow; ++i)
        QVERIFY2(!commits.at(i).contains(pair), qPrintable("before the row: " + commits.at(i).join(", ")));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestZemvoRuntimeReceive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZemvoRuntimeReceive.moc"
