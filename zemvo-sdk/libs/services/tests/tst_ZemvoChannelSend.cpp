// A real message send (compose, validation from the store's device rows,
// the message service's send worker) that goes out on the push channel
// because the logon enabled uploads there: the test server relays it to
// the recipient's devices and confirms it by its client number, and the
// outbox row in the SQLCipher file ends sent with the server's id, or
// failed with the server's error. Also what the channel's defaults do with
// the real store: confirmations for stored rows whose sends are gone, and
// which senders need a validation.
#include "CoreRegistrationClient.h"
#include "NetworkTestServer.h"
#include "RowTestSession.h"
#include "SendCompletionThread.h"
#include "StoreTestSupport.h"
#include "TestMessageEnvironment.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoApp.h"
#include "ZemvoAppContext.h"
#include "ZemvoBodyContent.h"
#include "ZemvoComposeCtx.h"
#include "ZemvoConvo.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageService.h"
#include "ZemvoOutbox.h"
#include "ZemvoProcessValues.h"
#include "ZemvoSendContext.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoInbox.h"
#include "ZemvoSwitchboardValidations.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoSwitchboardThread.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include "MessageBody.pb.h"
#include "Switchboard.pb.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <memory>

using namespace nettest;
using ZemvoCore::ZemvoApp;
using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

namespace {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return condition();
}

} // namespace

class tst_ZemvoChannelSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void confirmedSendEndsSentWithTheServersId();
    void refusedSendEndsFailedWithTheServersError();
    void confirmedControlMessageIsAnnounced();
    void storedUploadsTakeTheirConfirmationsWithoutTheirSends();
    void sendersNeedingValidation_data();
    void sendersNeedingValidation();

private:
    ZemvoSendContext *send(const QString &body);
    ZemvoSendContext *sendBody(int messageType, const QByteArray &body);
    ZemvoSendContext *uploadUnanswered(const QString &body);
    ZemvoSendContext *uploadUnansweredBody(int messageType, const QByteArray &body);
    int uploadsAtServer();
    QString rowStateInFile(const QString &msgId);
    QString rowInFile(qint64 rowId, const QString &columns);

    QTemporaryDir m_dir;
    std::unique_ptr<NetworkTestServer> m_server;
    std::unique_ptr<EnvironmentMgr> m_environment;
    std::unique_ptr<ClientSession> m_session;
    std::unique_ptr<ZemvoTaskService> m_tasks;
    std::unique_ptr<ZemvoCore::ZemvoAccount> m_account;
    std::unique_ptr<ZemvoSwitchboardService> m_channel;
    std::unique_ptr<ZemvoMessageService> m_service;
    ZemvoUser *m_bob = nullptr;
    ZemvoConvo *m_withBob = nullptr;
    QThread *m_completedOn = nullptr; // the last send's completion
};

void tst_ZemvoChannelSend::initTestCase()
{
    StoreTest::useDataDirectory(m_dir.path());
    QVERIFY(RowTest::createStore(RowTest::generateAccount(userId)));
    QVERIFY(RowTest::signIn());
    int status = 0;
    m_bob = ZemvoCore::createUserWithUsername(QStringLiteral("bob@example.org"), status);
    QVERIFY(m_bob);
    m_withBob = new ZemvoConvo(QStringLiteral("O-with-bob"), QStringLiteral("Bob"), {m_bob}, 0, ZemvoConvo::OneToOne,
                               true, 0, false);

    ZemvoProcessValues::instance().requestCredential = basicCredential;
    m_server = std::make_unique<NetworkTestServer>(defaultAccounts());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    m_environment = std::make_unique<EnvironmentMgr>(ZemvoEditionEnterprise, false);
    m_environment->setCertPinning(true);
    m_environment->setEmailAsUserIdMode(true);
    m_environment->loadPinnedCertificates({QString::fromLatin1(m_server->caPem())}, QStringLiteral("(test)"));
    ZemvoAppContext::setBaseURL(m_server->baseUrl());
    m_session = std::make_unique<ClientSession>(*m_server, true);
    QVERIFY(m_session->isOpen());
    QCOMPARE(registerCoreDevice(*m_server, QStringLiteral("bob@example.org"), QStringLiteral("bob-laptop"), true,
                                QStringLiteral("a long pass phrase")),
             0);
    m_tasks = std::make_unique<ZemvoTaskService>();
    QSignalSpy tasksState(m_tasks.get(), &ZemvoTaskService::signalState);
    emit m_tasks->signalLogin();
    QVERIFY(waitUntil([&]() { return tasksState.count() >= 1; }));

    // The signed-in account row as the store keeps it (the core session
    // here has no session object above it), where the rows and the channel
    // read it.
    m_account = std::make_unique<ZemvoCore::ZemvoAccount>(1);
    QVERIFY(m_account->id() == 1);
    TestMessageEnvironment::shared().accountRow = [this]() { return m_account.get(); };
    m_channel = std::make_unique<ZemvoSwitchboardService>();
    m_service = std::make_unique<ZemvoMessageService>();
    m_channel->connectMessageService(m_service.get());
    // The program's order: the message service first, the push channel once
    // it is logged in. A channel whose sync ends while the service's workers
    // are still logging in one by one finds the service half logged in, and
    // the commit worker then logs itself out again.
    QVERIFY(m_service->login());
    QVERIFY(waitUntil([&]() { return m_service->isLoggedIn(); }));
    m_channel->login(m_session->userIdHash(), m_session->appId(), m_session->authToken(), "net-1", false);
    QVERIFY(waitUntil([&]() { return m_channel->isLoggedIn(); }));
    QVERIFY(m_environment->msgUploadV2Enabled());
}

void tst_ZemvoChannelSend::cleanupTestCase()
{
    m_service.reset();
    m_channel.reset();
    TestMessageEnvironment::shared().accountRow = nullptr;
    m_account.reset();
    m_tasks.reset();
    m_session.reset();
    m_environment.reset();
    m_server.reset();
    RowTest::signOut();
}

ZemvoSendContext *tst_ZemvoChannelSend::send(const QString &body)
{
    return sendBody(1000, ZemvoCore::buildTextMessageBody(body, m_withBob, ZemvoMessageMetadata()));
}

ZemvoSendContext *tst_ZemvoChannelSend::sendBody(int messageType, const QByteArray &body)
{
    auto *context = new ZemvoSendContext(messageType, m_withBob, body, QString(), nullptr, {}, false);
    QSignalSpy done(context, &ZemvoSendContext::signalRequestCompleted);
    const SendCompletionThread completed(context);
    if (!m_service->sendContext(context, false) || !waitUntil([&]() { return done.count() >= 1; }))
        return nullptr;
    QTest::qWait(50); // a second completion would arrive within this
    m_completedOn = completed.thread();
    return done.count() == 1 ? context : nullptr;
}

int tst_ZemvoChannelSend::uploadsAtServer()
{
    int count = 0;
    for (const QJsonValue &v : m_server->switchboard(QJsonObject{{"op", "state"}}).value("received").toArray())
        count += v.toObject().value("kind").toString() == QLatin1String("send_message") ? 1 : 0;
    return count;
}

// A send whose upload the server took but (by its script) never answers.
ZemvoSendContext *tst_ZemvoChannelSend::uploadUnanswered(const QString &body)
{
    return uploadUnansweredBody(1000, ZemvoCore::buildTextMessageBody(body, m_withBob, ZemvoMessageMetadata()));
}

ZemvoSendContext *tst_ZemvoChannelSend::uploadUnansweredBody(int messageType, const QByteArray &body)
{
    const int before = uploadsAtServer();
    auto *context = new ZemvoSendContext(messageType, m_withBob, body, QString(), nullptr, {}, false);
    if (!m_service->sendContext(context, false)
        || !waitUntil([&]() { return uploadsAtServer() > before && context->clientMsn() != 0; }))
        return nullptr;
    return context;
}

QString tst_ZemvoChannelSend::rowInFile(qint64 rowId, const QString &columns)
{
    const QString key = StoreTest::text(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0));
    return StoreTest::runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
                             QStringLiteral("SELECT %1 FROM Zemvo_Message WHERE _id = %2;").arg(columns).arg(rowId), key)
        .out.trimmed();
}

QString tst_ZemvoChannelSend::rowStateInFile(const QString &msgId)
{
    const QString key = StoreTest::text(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0));
    return StoreTest::runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
                             QStringLiteral("SELECT state FROM Zemvo_Message WHERE msgID = '%1';").arg(msgId), key)
        .out.trimmed();
}

void tst_ZemvoChannelSend::confirmedSendEndsSentWithTheServersId()
{
    ZemvoCore::ZemvoAccount *account = m_account.get();
    const qint64 next = account->nextClientMsn();
    ZemvoSendContext *context = send(QStringLiteral("hello over the channel"));
    QVERIFY(context);
    QCOMPARE(m_completedOn, context->thread());
    QCOMPARE(context->apiStatus, 0);
    QCOMPARE(context->result, 1);
    QCOMPARE(context->clientMsn(), quint64(next));
    ZemvoCore::ZemvoOutbox *row = context->outbox();
    QVERIFY(row->msgID.startsWith(QLatin1Char('M')));
    QCOMPARE(rowStateInFile(row->msgID), QString::number(ZemvoCore::MsgState_Sent));
    QCOMPARE(account->nextClientMsn(), next + 1);
    QCOMPARE(account->nextExpectedClientMsn(), next + 1);
    // The upload named Bob's laptop, and the server queued it there.
    const QJsonObject state = m_server->switchboard(QJsonObject{{"op", "state"}});
    const QJsonObject upload = state.value("received").toArray().last().toObject();
    QCOMPARE(upload.value("kind").toString(), QStringLiteral("send_message"));
    QVERIFY(upload.value("hashMatches").toBool());
    QCOMPARE(upload.value("vgroupId").toString(), QStringLiteral("O-with-bob"));
    QCOMPARE(upload.value("recipients").toArray().size(), 1);
    const QString bobDevice = upload.value("recipients").toArray().first().toString();
    QCOMPARE(state.value("devices").toObject().value(bobDevice).toObject().value("stored").toInt(), 1);
    context->deleteLater();
}

void tst_ZemvoChannelSend::refusedSendEndsFailedWithTheServersError()
{
    m_server->switchboard(QJsonObject{{"op", "confirm"},
                                      {"scripts", QJsonArray{QJsonObject{{"errorCode", 7}, {"errorDetail", "slow down"}}}}});
    ZemvoSendContext *context = send(QStringLiteral("too fast"));
    QVERIFY(context);
    QCOMPARE(m_completedOn, context->thread());
    QCOMPARE(context->apiStatus, 18);
    ZemvoCore::ZemvoOutbox *row = context->outbox();
    // A refused upload never got a server id: the row is found by its own.
    QVERIFY(row->msgID.isEmpty());
    const QString key = StoreTest::text(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0));
    QCOMPARE(StoreTest::runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
                               QStringLiteral("SELECT state FROM Zemvo_Message WHERE _id = %1;").arg(row->id()), key)
                 .out.trimmed(),
             QString::number(ZemvoCore::MsgState_Failed));
    context->deleteLater();
}

// Sends given up before their confirmation (as at a sign-out) leave their
// stored rows with their client numbers. The next logon fails the numbers
// the server never received, a room-creating upload among them, which marks
// that row failed and keeps its conversation; a confirmation that comes
// later for a stored row marks it sent with the server's time.
// The user's own control message is announced once the server took it: on
// the channel's thread, its row already carrying the server's id. A text
// is not announced. So is one whose send was given up before its
// confirmation came: its stored row is announced.
void tst_ZemvoChannelSend::confirmedControlMessageIsAnnounced()
{
    struct Announced {
        ZemvoCore::ZemvoOutbox *row;
        QString msgID;
        QThread *thread;
    };
    QMutex mutex;
    QList<Announced> announced;
    ZemvoSwitchboardThread *worker = m_channel->worker();
    const QMetaObject::Connection connection = connect(
        worker, &ZemvoSwitchboardThread::signalControlMessageConfirmed, worker,
        [&](ZemvoCore::ZemvoOutbox *row) {
            QMutexLocker locker(&mutex);
            announced.append({row, row->msgID, QThread::currentThread()});
        },
        Qt::DirectConnection);

    ZemvoSendContext *text = send(QStringLiteral("no control message"));
    QVERIFY(text);
    QCOMPARE(text->apiStatus, 0);
    MessageBody body;
    body.mutable_control()->mutable_privateproperties();
    std::string bytes;
    QVERIFY(body.SerializeToString(&bytes));
    ZemvoSendContext *control = sendBody(ZemvoBodyContent::MsgType_Ctrl_ModifyPrivateProperty,
                                         QByteArray::fromStdString(bytes));
    QVERIFY(control);
    QCOMPARE(control->apiStatus, 0);

    m_server->switchboard(QJsonObject{{"op", "confirm"}, {"scripts", QJsonArray{QJsonObject{{"hold", true}}}}});
    ZemvoSendContext *late = uploadUnansweredBody(ZemvoBodyContent::MsgType_Ctrl_ModifyPrivateProperty,
                                                  QByteArray::fromStdString(bytes));
    QVERIFY(late);
    ZemvoCore::ZemvoOutbox *lateRow = late->outbox();
    QSignalSpy lateDone(late, &ZemvoSendContext::signalRequestCompleted);
    QVERIFY(m_channel->clearUploadRequests());
    QVERIFY(waitUntil([&]() { return lateDone.count() >= 1; }));
    late->deleteLater();
    QCOMPARE(m_server->switchboard(QJsonObject{{"op", "release"}, {"app", m_session->appId()}}).value("released").toInt(),
             1);
    QVERIFY(waitUntil([&]() {
        QMutexLocker locker(&mutex);
        return announced.size() >= 2;
    }));
    disconnect(connection);

    QMutexLocker locker(&mutex);
    QCOMPARE(announced.size(), 2);
    QCOMPARE(announced.first().row, control->outbox());
    QVERIFY(announced.first().msgID.startsWith(QLatin1Char('M')));
    QCOMPARE(announced.first().msgID, control->outbox()->msgID);
    QCOMPARE(announced.first().thread, worker->thread());
    QCOMPARE(announced.last().row, lateRow);
    QVERIFY(announced.last().msgID.startsWith(QLatin1Char('M')));
    QCOMPARE(announced.last().thread, worker->thread());
    QCOMPARE(rowInFile(lateRow->id(), "state"), QString::number(ZemvoCore::MsgState_Sent));
    text->deleteLater();
    control->deleteLater();
}

void tst_ZemvoChannelSend::storedUploadsTakeTheirConfirmationsWithoutTheirSends()
{
    m_server->switchboard(QJsonObject{{"op", "confirm"}, {"scripts", QJsonArray{QJsonObject{{"skip", true}},
                                                                                QJsonObject{{"skip", true}}}}});
    ZemvoSendContext *create = uploadUnanswered(QStringLiteral("stands for a room creation"));
    ZemvoSendContext *text = uploadUnanswered(QStringLiteral("never confirmed"));
    QVERIFY(create && text);
    ZemvoCore::ZemvoOutbox *createRow = create->outbox();
    ZemvoCore::ZemvoOutbox *textRow = text->outbox();
    const quint64 first = create->clientMsn();
    QCOMPARE(text->clientMsn(), first + 1);
    createRow->type = 4001;
    createRow->setModified(true);
    createRow->Save();
    // Each sender hears once that its send failed unconfirmed; the rows
    // stay as they were stored, for the next logon to settle.
    const QString stored = rowInFile(textRow->id(), "state");
    QSignalSpy createDone(create, &ZemvoSendContext::signalRequestCompleted);
    QSignalSpy textDone(text, &ZemvoSendContext::signalRequestCompleted);
    QVERIFY(m_channel->clearUploadRequests());
    QVERIFY(waitUntil([&]() { return createDone.count() >= 1 && textDone.count() >= 1; }));
    for (ZemvoSendContext *given : {create, text}) {
        QCOMPARE(given->apiStatus, 2002);
        QCOMPARE(given->resultText, QStringLiteral("Message delivery failure, check your network connection."));
    }
    QCOMPARE(rowInFile(textRow->id(), "state"), stored);
    QCOMPARE(textRow->state, stored.toInt());
    QCOMPARE(createDone.count() + textDone.count(), 2);
    delete create;
    delete text;

    m_channel->logout(true);
    QVERIFY(waitUntil([&]() { return !m_channel->isLoggedIn(); }));
    m_server->switchboard(QJsonObject{{"op", "logon"}, {"lastReceivedClientMsn", double(first - 1)}});
    m_channel->login(m_session->userIdHash(), m_session->appId(), m_session->authToken(), "net-1", false);
    QVERIFY(waitUntil([&]() { return m_channel->isLoggedIn(); }));
    const QString failed = QString::number(ZemvoCore::MsgState_Failed);
    QVERIFY(waitUntil([&]() { return rowInFile(textRow->id(), "state") == failed; }));
    QCOMPARE(rowInFile(createRow->id(), "state + 0, type"), failed + QStringLiteral("|4001"));
    QCOMPARE(m_account->nextExpectedClientMsn(), qint64(first + 2));
    const QString key = StoreTest::text(ZemvoDBAdapter::loadDBKey(RowTest::password, QString(), 0));
    QCOMPARE(StoreTest::runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
                               QStringLiteral("SELECT count(*) FROM Zemvo_Convo WHERE vGroupID = 'O-with-bob';"), key)
                 .out.trimmed(),
             QStringLiteral("1"));
    QCOMPARE(ZemvoCore::getConvoWithVGroupID(QStringLiteral("O-with-bob")), m_withBob);

    m_server->switchboard(QJsonObject{{"op", "confirm"}, {"scripts", QJsonArray{QJsonObject{{"skip", true}}}}});
    ZemvoSendContext *late = uploadUnanswered(QStringLiteral("confirmed without its send"));
    QVERIFY(late);
    ZemvoCore::ZemvoOutbox *lateRow = late->outbox();
    const quint64 lateMsn = late->clientMsn();
    QCOMPARE(lateMsn, first + 2);
    QSignalSpy lateDone(late, &ZemvoSendContext::signalRequestCompleted);
    QVERIFY(m_channel->clearUploadRequests());
    QVERIFY(waitUntil([&]() { return lateDone.count() >= 1; }));
    delete late;
    SwitchboardMessage frame;
    SwitchboardMessage_SendMessageConfirmation *confirmation = frame.mutable_send_confirmation();
    confirmation->set_client_msn(lateMsn);
    confirmation->set_server_msn(quint64(m_server->switchboard(QJsonObject{{"op", "state"}}).value("lastServerMsn").toDouble()) + 100);
    confirmation->set_timestamp(1600000000123456ULL); // no message id: the row keeps its own
    std::string bytes;
    QVERIFY(frame.SerializeToString(&bytes));
    QVERIFY(!m_server->switchboard(QJsonObject{{"op", "event"}, {"kind", "raw"}, {"app", m_session->appId()},
                                               {"frame", QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64())}})
                 .isEmpty());
    const QString sent = QString::number(ZemvoCore::MsgState_Sent);
    QVERIFY(waitUntil([&]() { return rowInFile(lateRow->id(), "state") == sent; }));
    QCOMPARE(rowInFile(lateRow->id(), "timestamp, usec"), QStringLiteral("1600000000|123456"));
    QCOMPARE(m_account->nextExpectedClientMsn(), qint64(lateMsn + 1));
}

void tst_ZemvoChannelSend::sendersNeedingValidation_data()
{
    QTest::addColumn<QString>("vgroup");
    QTest::addColumn<QString>("roomKey"); // "none", "current" or "other"
    QTest::addColumn<bool>("appKnown");
    QTest::addColumn<bool>("changeKnown");
    QTest::addColumn<bool>("needed");
    QTest::addColumn<bool>("keyChanged");
    QTest::newRow("one-to-one, device known") << "O-with-bob" << "none" << true << false << false << false;
    QTest::newRow("one-to-one, device unknown") << "O-with-bob" << "none" << false << false << true << false;
    QTest::newRow("room keeps the current key") << "S-rule-current" << "current" << true << false << false << false;
    QTest::newRow("room keeps another key") << "S-rule-other" << "other" << true << false << true << true;
    QTest::newRow("room keeps another key, change known") << "S-rule-known" << "other" << true << true << false << false;
}

// A sender is validated before its message is committed when its device is
// unknown, or when a room keeps another signing key for it than its current
// one, unless that change is already known.
void tst_ZemvoChannelSend::sendersNeedingValidation()
{
    QFETCH(QString, vgroup);
    QFETCH(QString, roomKey);
    QFETCH(bool, appKnown);
    QFETCH(bool, changeKnown);
    QFETCH(bool, needed);
    QFETCH(bool, keyChanged);
    QVERIFY(!m_bob->apps.isEmpty()); // stored by the validation of the first send
    QVERIFY(!m_bob->signingKey().isEmpty());
    if (roomKey != QLatin1String("none")) {
        auto *room = new ZemvoConvo(vgroup, QStringLiteral("Room"), {m_bob}, 0, ZemvoConvo::Room, true, 0, false);
        QVERIFY(room->updateMemberSigningKey(m_bob, roomKey == QLatin1String("current") ? m_bob->signingKey()
                                                                                         : QByteArray("an older key")));
    }
    const int verified = m_bob->Verified;
    if (changeKnown)
        m_bob->Verified = ZemvoUser::StateKeyChanged;
    const QString app = appKnown ? m_bob->apps.first()->appIDHash : QStringLiteral("an unknown device");
    auto *inbox = new ZemvoCore::ZemvoInbox(1, true, QStringLiteral("M-rule"), vgroup, 1000, 0, 1700000000, 0, app,
                                            m_bob->userIDHash, 1, m_bob);
    bool changed = !keyChanged;
    const bool result = ZemvoSwitchboardValidations::senderNeedsValidation(inbox, &changed);
    delete inbox;
    m_bob->Verified = verified;
    QCOMPARE(result, needed);
    QCOMPARE(changed, keyChanged);
}

QTEST_GUILESS_MAIN(tst_ZemvoChannelSend)
#include "tst_ZemvoChannelSend.moc"
