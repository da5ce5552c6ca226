// User validation against a real test server over TLS, with a signed-in
// account in a real SQLCipher store: the other users registered their
// devices for real (node keys, root signatures, ephemeral keys), and the
// validating client checks every identity chain itself. Tampered replies
// (scripted from the server's real answer) are refused or pruned, and no
// device they name becomes a node.
#include "CoreRegistrationClient.h"
#include "NetworkTestServer.h"
#include "TaskServiceFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoApp.h"
#include "ZemvoAppContext.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoLoginContext.h"
#include "ZemvoRegisterUserContext.h"
#include "ZemvoSession.h"
#include "ZemvoTaskService.h"
#include "ZemvoKeyPair.h"
#include "ZemvoKeyPairFactory.h"
#include "ZemvoRotateKeyContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserKeyUpdateMan.h"
#include "ZemvoUserList.h"
#include "ZemvoUserValidateSearch.h"
#include "ZemvoUserValidateUpdate.h"

#include <zemvocore/ZemvoCore.h>

#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using nettest::waitForCount;
using ZemvoCore::ZemvoApp;
using ZemvoCore::ZemvoKeyPair;
using ZemvoCore::ZemvoUser;

namespace {

const QString kAnn = QStringLiteral("ann@example.org");
const QString kBob = QStringLiteral("bob@example.org");
const QString kCarol = QStringLiteral("carol@example.org");
const QString kDave = QStringLiteral("dave@example.org");
const QString kErin = QStringLiteral("erin@example.org");
const QString kFay = QStringLiteral("fay@example.org");
// Erin's account after a reset: new root key, new device.
const QString kErinReset = QStringLiteral("erin.reset@example.org");
const QString kPassword = QStringLiteral("a long pass phrase");
constexpr int kWait = 60000;

using Nodes = QSet<QString>;

// The node ids (app ids) of the entries of one user.
Nodes nodeIdsOf(const ZemvoUserValidationBase &context, const QString &serverIDHash)
{
    Nodes ids;
    for (const auto &entry : context.userNodes) {
        if (!entry->user() || entry->user()->getServerIDHash() != serverIDHash)
            continue;
        for (const auto &node : entry->entries())
            ids.insert(node.nodeId);
    }
    return ids;
}

Nodes validatedIdsOf(ZemvoUserValidationBase &context, const QString &serverIDHash)
{
    Nodes ids;
    for (ZemvoApp *device : context.resultsForUser(serverIDHash))
        ids.insert(device->appID);
    return ids;
}

QJsonObject target(const QString &userId)
{
    return QJsonObject{{"uname", userIdHash(userId)}, {"type", 0}, {"skey", 1}};
}

QString flipped(const QString &base64)
{
    QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

class TestZemvoUserValidation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { QVERIFY(m_net.server->reset()); }
    void validatesEveryDeviceOfAUser();
    void validationsOfOneUserAtOnceAgree();
    void tamperedRepliesGiveNoNodes_data();
    void tamperedRepliesGiveNoNodes();
    void missingDeviceIsSuspendedUntilListedAgain();
    void entriesWithoutAUserMatchByName();
    void searchCreatesTheUserItFinds();
    void unusableRepliesCompleteWithoutNodes_data();
    void unusableRepliesCompleteWithoutNodes();
    void acceptedKeyChangeAdoptsTheNewKey();
    void keyUpdatesRunOneAtATimeInKeyOrder();
    void clearedKeyUpdatesNeverStart();
    void rotatedKeysReachTheServerBeforeTheOldFallbackExpires_data();
    void rotatedKeysReachTheServerBeforeTheOldFallbackExpires();

private:
    template <class Context>
    bool run(Context *context);
    std::unique_ptr<ZemvoUserValidateUpdate> validate(const QList<ZemvoUser *> &users);
    QStringList registeredApps(const QString &userId) const;
    QSet<int> uploadedKeyIds(const QString &userId, const QString &appId) const;
    ZemvoUser *user(const QString &userId);

    QTemporaryDir m_data;
    nettest::TaskServiceFixture m_net;
};

void TestZemvoUserValidation::initTestCase()
{
    QVERIFY(m_data.isValid());
    auto options = nettest::TaskServiceOptions::forSignIn(m_data.path());
    QString why;
    QVERIFY2(m_net.start(&why, options), qPrintable(why));

    // The other users' installations register on their own.
    QCOMPARE(nettest::registerCoreDevice(*m_net.server, kBob, "bob-laptop", true, kPassword), 0);
    QCOMPARE(nettest::registerCoreDevice(*m_net.server, kBob, "bob-desktop", false, kPassword), 0);
    QCOMPARE(nettest::registerCoreDevice(*m_net.server, kCarol, "carol-laptop", true, kPassword), 0);
    QCOMPARE(nettest::registerCoreDevice(*m_net.server, kDave, "dave-laptop", true, kPassword), 0);
    QCOMPARE(nettest::registerCoreDevice(*m_net.server, kErin, "erin-laptop", true, kPassword), 0);
    QCOMPARE(nettest::registerCoreDevice(*m_net.server, kFay, "fay-laptop", true, kPassword), 0);
    QCOMPARE(nettest::registerCoreDevice(*m_net.server, kFay, "fay-desktop", false, kPassword), 0);
    QCOMPARE(nettest::registerCoreDevice(*m_net.server, kErinReset, "erin-new-laptop", true, kPassword), 0);
    QCOMPARE(registeredApps(kBob).size(), 2);

    const ZemvoCore::RegistrationIdentity identity{kAnn, QStringLiteral("UNUSED"), QString()};
    auto *registration = new ZemvoRegisterUserContext(kAnn, kPassword, QString(), ZemvoAppContext::getDeviceIdentifier(),
                                                      QStringLiteral("Test desktop"), true, false, false, false,
                                                      identity, false, 0, false, QString());
    QVERIFY(run(registration));
    QCOMPARE(registration->apiStatus, 0);
    registration->deleteLater();
    nettest::signOutAndCloseStore();
    auto *login = new ZemvoLoginContext(kAnn, kPassword, QString(), 5980401);
    QVERIFY(run(login));
    QCOMPARE(login->apiStatus, 0);
    QCOMPARE(login->result, 1);
    login->deleteLater();
}

void TestZemvoUserValidation::cleanupTestCase()
{
    nettest::signOutAndCloseStore();
    m_net.stop();
}

template <class Context>
bool TestZemvoUserValidation::run(Context *context)
{
    return nettest::runOnce(*m_net.service, *context, kWait);
}

std::unique_ptr<ZemvoUserValidateUpdate> TestZemvoUserValidation::validate(const QList<ZemvoUser *> &users)
{
    auto context = std::make_unique<ZemvoUserValidateUpdate>(users, false, false, 7);
    if (!run(context.get()))
        return nullptr;
    return context;
}

// The app ids the server keeps for the user, read from its state file.
QStringList TestZemvoUserValidation::registeredApps(const QString &userId) const
{
    QFile file(m_net.server->stateDirectory() + "/registered-accounts.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    return all.value(userIdHash(userId)).toObject().value("apps").toObject().keys();
}

// The ids of the keys the server keeps for one device of the user.
QSet<int> TestZemvoUserValidation::uploadedKeyIds(const QString &userId, const QString &appId) const
{
    QFile file(m_net.server->stateDirectory() + "/registered-accounts.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    QSet<int> ids;
    const QJsonObject device = all.value(userIdHash(userId)).toObject().value("apps").toObject().value(appId).toObject();
    for (const QJsonValue &key : device.value("keys").toArray())
        ids.insert(key.toObject().value("id").toInt());
    return ids;
}

ZemvoUser *TestZemvoUserValidation::user(const QString &userId)
{
    if (ZemvoUser *known = ZemvoCore::getUserWithUserID(userId))
        return known;
    int status = 0;
    return ZemvoCore::createUserWithUsername(userId, status);
}

void TestZemvoUserValidation::validatesEveryDeviceOfAUser()
{
    ZemvoUser *bob = user(kBob);
    QVERIFY(bob);
    QVERIFY(bob->signingKey().isEmpty());
    auto context = validate({bob});
    QVERIFY(context);
    QCOMPARE(context->apiStatus, 0);
    QCOMPARE(context->result, 1);
    const QStringList apps = registeredApps(kBob);
    const Nodes expected(apps.begin(), apps.end());
    QCOMPARE(context->userNodes.size(), 1);
    QCOMPARE(context->userNodes.first()->user(), bob);
    QCOMPARE(nodeIdsOf(*context, bob->getServerIDHash()), expected);
    QCOMPARE(validatedIdsOf(*context, bob->getServerIDHash()), expected);

    // Bob had no key yet, so it was asked for; nothing was known of his
    // devices.
    const QJsonObject asked = context->validationJson.value("targets").toArray().first().toObject();
    QCOMPARE(asked.value("skey").toInt(), 1);
    QCOMPARE(asked.value("domain").toString(), QStringLiteral("example.org"));
    QVERIFY(!asked.contains("key_map"));
    // The server's key is now Bob's.
    const QJsonObject answer = m_net.server->userInfo({target(kBob)}).first().toObject();
    QCOMPARE(QString::fromLatin1(bob->signingKey().toBase64()), answer.value("skey").toString());
    // Both devices are stored, active and verified, in the encrypted store.
    QCOMPARE(bob->apps.size(), 2);
    for (ZemvoApp *device : bob->apps) {
        const ZemvoApp stored(ZemvoApp::getAppIDWithIDHash(device->appIDHash), nullptr);
        QCOMPARE(stored.appID, device->appID);
        QCOMPARE(stored.serverStatus, int(ZemvoApp::Active));
        QCOMPARE(stored.verified, 1);
    }

    // Asked again, the stored key stands (the server sends none) and each
    // device is known with its node key and signature.
    auto again = validate({bob});
    QVERIFY(again);
    const QJsonObject second = again->validationJson.value("targets").toArray().first().toObject();
    QCOMPARE(second.value("skey").toInt(), 0);
    QCOMPARE(second.value("key_map").toObject(), (QJsonObject{{apps.at(0), 1}, {apps.at(1), 1}}));
    QCOMPARE(nodeIdsOf(*again, bob->getServerIDHash()), expected);

    // A device whose mark was reset is marked verified again, in the store
    // too; one already marked keeps its row as it is.
    ZemvoApp *reset = bob->apps.first();
    reset->verified = 2;
    QVERIFY(validate({bob}));
    QCOMPARE(reset->verified, 1);
    for (ZemvoApp *device : bob->apps)
        QCOMPARE(ZemvoApp(ZemvoApp::getAppIDWithIDHash(device->appIDHash), nullptr).verified, 1);
}

// Validations of one user at once (a burst of texts to her): her devices'
// chains are checked side by side, each validation finds all of them, and
// the first ones, which all learn her key and devices, make each device once.
void TestZemvoUserValidation::validationsOfOneUserAtOnceAgree()
{
    ZemvoUser *fay = user(kFay);
    QVERIFY(fay);
    QVERIFY(fay->apps.isEmpty());
    std::vector<std::unique_ptr<ZemvoUserValidateUpdate>> contexts;
    std::vector<std::unique_ptr<QSignalSpy>> done;
    for (int i = 0; i < 6; ++i) {
        contexts.push_back(std::make_unique<ZemvoUserValidateUpdate>(QList<ZemvoUser *>{fay}, false, false, 7));
        done.push_back(std::make_unique<QSignalSpy>(
            contexts.back().get(), qOverload<ZemvoUserValidateUpdate *>(&ZemvoUserValidateUpdate::signalRequestCompleted)));
    }
    for (const auto &context : contexts)
        m_net.service->makeRequest(context.get(), false, 0);
    for (const auto &spy : done)
        QVERIFY(waitForCount(*spy, 1, kWait));
    const QStringList apps = registeredApps(kFay);
    const Nodes expected(apps.begin(), apps.end());
    QCOMPARE(expected.size(), 2);
    for (const auto &context : contexts) {
        QCOMPARE(context->apiStatus, 0);
        QCOMPARE(context->result, 1);
        QCOMPARE(nodeIdsOf(*context, fay->getServerIDHash()), expected);
        QCOMPARE(validatedIdsOf(*context, fay->getServerIDHash()), expected);
    }
    QCOMPARE(fay->apps.size(), 2);
    const QJsonObject answer = m_net.server->userInfo({target(kFay)}).first().toObject();
    QCOMPARE(QString::fromLatin1(fay->signingKey().toBase64()), answer.value("skey").toString());
}

// Each row edits the server's real answer for Bob; the edited reply is
// what the client gets.
void TestZemvoUserValidation::tamperedRepliesGiveNoNodes_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("tampered usig") << 0;
    QTest::newRow("missing ecc") << 1;
    QTest::newRow("changed skey") << 2;
    QTest::newRow("unrequested user name") << 3;
    QTest::newRow("device of another user") << 4;
}

void TestZemvoUserValidation::tamperedRepliesGiveNoNodes()
{
    QFETCH(int, row);
    ZemvoUser *bob = user(kBob);
    if (bob->signingKey().isEmpty())
        QVERIFY(validate({bob}));
    const QByteArray bobKey = bob->signingKey();
    QJsonObject bobEntry = m_net.server->userInfo({target(kBob)}).first().toObject();
    const QJsonObject carolEntry = m_net.server->userInfo({target(kCarol)}).first().toObject();
    QJsonArray devices = bobEntry.value("devices").toArray();
    QCOMPARE(devices.size(), 2);
    const QString first = devices.at(0).toObject().value("appid").toString();
    const QString second = devices.at(1).toObject().value("appid").toString();
    const QString carolDevice = carolEntry.value("devices").toArray().first().toObject().value("appid").toString();

    struct Case {
        std::function<void(QJsonObject &firstDevice, QJsonObject &entry, QJsonArray &reply)> edit;
        Nodes nodes, validated;
    };
    const Case cases[] = {
        {[](QJsonObject &d, QJsonObject &, QJsonArray &) { d["usig"] = flipped(d.value("usig").toString()); },
         {second}, {second}},
        {[](QJsonObject &d, QJsonObject &, QJsonArray &) { d.remove("ecc"); }, {second}, {first, second}},
        {[&](QJsonObject &, QJsonObject &e, QJsonArray &) { e["skey"] = carolEntry.value("skey"); }, {}, {}},
        {[&](QJsonObject &, QJsonObject &, QJsonArray &reply) { reply.append(carolEntry); }, {}, {}},
        {[&](QJsonObject &d, QJsonObject &, QJsonArray &) { d = carolEntry.value("devices").toArray().first().toObject(); },
         {second}, {second}},
    };
    const Case &c = cases[row];
    QJsonObject firstDevice = devices.at(0).toObject();
    QJsonArray reply;
    c.edit(firstDevice, bobEntry, reply);
    devices[0] = firstDevice;
    bobEntry["devices"] = devices;
    reply.prepend(bobEntry);
    QVERIFY(m_net.server->script({{"path", "/getUserInfo.php"}, {"sealed", reply}}));

    auto context = validate({bob});
    QVERIFY(context);
    QCOMPARE(context->apiStatus, 0);
    QCOMPARE(nodeIdsOf(*context, bob->getServerIDHash()), c.nodes);
    QCOMPARE(validatedIdsOf(*context, bob->getServerIDHash()), c.validated);
    // Nothing in the reply becomes a node of anyone else either.
    for (const auto &entry : context->userNodes)
        QVERIFY(entry->user() == bob || entry->entries().isEmpty());
    QCOMPARE(bob->signingKey(), bobKey);
    for (ZemvoApp *device : bob->apps)
        QVERIFY(device->appID != carolDevice);

    if (row == 4) {
        // The other user's device was never bound to Bob: Carol's own
        // validation still makes it her node.
        ZemvoUser *carol = user(kCarol);
        auto own = validate({carol});
        QVERIFY(own);
        QCOMPARE(nodeIdsOf(*own, carol->getServerIDHash()), Nodes{carolDevice});
    }
}

void TestZemvoUserValidation::missingDeviceIsSuspendedUntilListedAgain()
{
    ZemvoUser *bob = user(kBob);
    QVERIFY(validate({bob}));
    QJsonObject entry = m_net.server->userInfo({target(kBob)}).first().toObject();
    QJsonArray devices = entry.value("devices").toArray();
    const QString dropped = devices.at(0).toObject().value("appid").toString();
    devices.removeFirst();
    entry["devices"] = devices;
    QVERIFY(m_net.server->script({{"path", "/getUserInfo.php"}, {"sealed", QJsonArray{entry}}}));

    auto stateOf = [bob](const QString &appId) {
        for (ZemvoApp *device : bob->apps) {
            if (device->appID == appId)
                return ZemvoApp(ZemvoApp::getAppIDWithIDHash(device->appIDHash), nullptr).serverStatus;
        }
        return -1;
    };
    auto partial = validate({bob});
    QVERIFY(partial);
    QCOMPARE(stateOf(dropped), int(ZemvoApp::Suspended));
    QCOMPARE(nodeIdsOf(*partial, bob->getServerIDHash()).contains(dropped), false);
    auto full = validate({bob});
    QVERIFY(full);
    QCOMPARE(stateOf(dropped), int(ZemvoApp::Active));
    QVERIFY(nodeIdsOf(*full, bob->getServerIDHash()).contains(dropped));
}

// A reply in another order than the request, with a user the client could
// not resolve and one the server does not know.
void TestZemvoUserValidation::entriesWithoutAUserMatchByName()
{
    // Never validated, so no device refers to its row, which goes: the user
    // is neither listed nor stored while it is asked for.
    ZemvoUser *asked = user(kErinReset);
    ZemvoUser *carol = user(kCarol);
    ZemvoUser *nobody = user(QStringLiteral("nobody@example.org"));
    QVERIFY(asked && carol && nobody);
    QVERIFY(asked->removeUserFromDB());
    const QJsonArray answer = m_net.server->userInfo({target(kCarol), target(kErinReset), target("nobody@example.org")});
    QCOMPARE(answer.at(2).toObject().value("ret_code").toInt(), 27);
    QVERIFY(m_net.server->script(
        {{"path", "/getUserInfo.php"}, {"sealed", QJsonArray{answer.at(1), answer.at(2), answer.at(0)}}}));
    // So its entry resolves to nobody.
    ZemvoUserList::instance().removeItem(asked->userIDHash);
    auto context = validate({carol, asked, nobody});
    ZemvoUserList::instance().insertItem(asked->userIDHash, asked);
    QVERIFY(context);
    QCOMPARE(context->userNodes.size(), 2);
    QCOMPARE(context->userNodes.at(0)->user(), asked);
    QVERIFY(context->userNodes.at(0)->entries().isEmpty());
    QCOMPARE(context->userNodes.at(1)->user(), carol);
    QCOMPARE(nodeIdsOf(*context, carol->getServerIDHash()).size(), 1);
}

void TestZemvoUserValidation::searchCreatesTheUserItFinds()
{
    QVERIFY(!ZemvoCore::getUserWithUserID(kDave));
    ZemvoUserValidateSearch search(0, kDave, 9);
    QVERIFY(run(&search));
    QCOMPARE(search.apiStatus, 0);
    QCOMPARE(search.users.size(), 1);
    ZemvoUser *dave = search.users.first();
    QCOMPARE(dave->getServerIDHash(), userIdHash(kDave));
    QCOMPARE(nodeIdsOf(search, dave->getServerIDHash()), Nodes{registeredApps(kDave).first()});
    // The row was stored: the user is found by its ID from the store.
    QCOMPARE(ZemvoCore::getUserWithUserID(kDave), dave);
    QVERIFY(!dave->signingKey().isEmpty());

    ZemvoUserValidateSearch unknown(0, QStringLiteral("nobody-else@example.org"), 10);
    QVERIFY(run(&unknown));
    QCOMPARE(unknown.apiStatus, 0);
    QVERIFY(unknown.users.isEmpty());
    QVERIFY(unknown.userNodes.isEmpty());
}

void TestZemvoUserValidation::unusableRepliesCompleteWithoutNodes_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::newRow("bare status") << QJsonObject{{"apiStatus", 16}} << 16;
    QTest::newRow("reply that does not open") << QJsonObject{{"body", "this is no sealed reply"}} << 9;
}

void TestZemvoUserValidation::unusableRepliesCompleteWithoutNodes()
{
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    script.insert("path", "/getUserInfo.php");
    QVERIFY(m_net.server->script(script));
    auto context = validate({user(kBob)});
    QVERIFY(context);
    QCOMPARE(context->apiStatus, apiStatus);
    QVERIFY(!context->resultText.isEmpty());
    QVERIFY(context->userNodes.isEmpty());
}

// What the push channel's sender validation does when a user's key changed
// (an account reset): only with acceptKeyChange is the new key adopted, and
// the devices it signed are verified against it.
void TestZemvoUserValidation::acceptedKeyChangeAdoptsTheNewKey()
{
    ZemvoUser *erin = user(kErin);
    auto first = validate({erin});
    QVERIFY(first);
    const QString oldDevice = registeredApps(kErin).first();
    QCOMPARE(nodeIdsOf(*first, erin->getServerIDHash()), Nodes{oldDevice});
    const QByteArray oldKey = erin->signingKey();

    QJsonObject reset = m_net.server->userInfo({target(kErinReset)}).first().toObject();
    reset["uname"] = erin->getServerIDHash();
    const QString newDevice = registeredApps(kErinReset).first();
    QVERIFY(m_net.server->script({{"path", "/getUserInfo.php"}, {"sealed", QJsonArray{reset}}}));
    auto adopting = std::make_unique<ZemvoUserValidateUpdate>(QList<ZemvoUser *>{erin}, false, false, 8);
    adopting->acceptKeyChange = 1;
    QVERIFY(run(adopting.get()));
    QCOMPARE(adopting->apiStatus, 0);
    QCOMPARE(nodeIdsOf(*adopting, erin->getServerIDHash()), Nodes{newDevice});
    QCOMPARE(QString::fromLatin1(erin->signingKey().toBase64()), reset.value("skey").toString());
    QVERIFY(erin->signingKey() != oldKey);
    QCOMPARE(erin->Verified, int(ZemvoUser::StateKeyChanged));
    // No app tracking: the old device was not listed, yet keeps its state.
    for (ZemvoApp *device : erin->apps) {
        if (device->appID == oldDevice)
            QCOMPARE(device->serverStatus, int(ZemvoApp::Active));
    }
}

QTEST_GUILESS_MAIN(TestZemvoUserValidation)
#include "tst_ZemvoUserValidation.moc"

// Updates queued under "c", "a", "b" run one after another in key order,
// each started only once the one before it completed (asking for a start
// while one runs starts nothing more). The first one's reply is a refusal:
// it is released like the others and the next one starts all the same.
void TestZemvoUserValidation::keyUpdatesRunOneAtATimeInKeyOrder()
{
    QVERIFY(m_net.server->script({{"path", "/getUserInfo.php"}, {"apiStatus", 16}}));
    struct Done {
        QString user;
        int apiStatus;
        int stillWaiting;
    };
    QMutex mutex;
    QList<Done> done;
    QList<QPointer<ZemvoUserValidateUpdate>> updates;
    auto queue = std::make_unique<ZemvoCore::ZemvoUserKeyUpdateMan>(m_net.service.get());
    const QList<QPair<QString, QString>> items{{"c", kDave}, {"a", kBob}, {"b", kCarol}};
    for (const auto &[key, userId] : items) {
        auto *update = new ZemvoUserValidateUpdate({user(userId)}, false, false, 20);
        ZemvoCore::ZemvoUserKeyUpdateMan *manager = queue.get();
        connect(update, &ZemvoUserValidateUpdate::signalRequestCompleted, update,
                [&mutex, &done, manager](ZemvoUserValidateUpdate *finished) {
                    QMutexLocker locker(&mutex);
                    done << Done{finished->users.first()->getServerIDHash(), finished->apiStatus,
                                 manager->pendingCount()};
                }, Qt::DirectConnection);
        updates << update;
        queue->addPending(key, update);
    }
    emit queue->runNextItem(nullptr);
    emit queue->runNextItem(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(updates.begin(), updates.end(), [](const auto &u) { return u.isNull(); }),
                             kWait);
    QMutexLocker locker(&mutex);
    QCOMPARE(done.size(), 3);
    const QStringList order{user(kBob)->getServerIDHash(), user(kCarol)->getServerIDHash(),
                            user(kDave)->getServerIDHash()};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(done.at(i).user, order.at(i));
        QCOMPARE(done.at(i).apiStatus, i == 0 ? 16 : 0);
        QCOMPARE(done.at(i).stillWaiting, 2 - i);
    }
    QCOMPARE(queue->pendingCount(), 0);
}

// The session's close empties the queue: waiting updates are released and
// never reach the server.
void TestZemvoUserValidation::clearedKeyUpdatesNeverStart()
{
    const int before = m_net.server->requests().size();
    ZemvoCore::ZemvoUserKeyUpdateMan queue(m_net.service.get());
    QPointer<ZemvoUserValidateUpdate> first = new ZemvoUserValidateUpdate({user(kBob)}, false, false, 21);
    QPointer<ZemvoUserValidateUpdate> second = new ZemvoUserValidateUpdate({user(kCarol)}, false, false, 22);
    queue.addPending("a", first);
    queue.addPending("b", second);
    queue.clearPending();
    QVERIFY(first.isNull() && second.isNull());
    emit queue.runNextItem(nullptr);
    QTest::qWait(100);
    QCOMPARE(queue.pendingCount(), 0);
    QCOMPARE(m_net.server->requests().size(), before);
}

// The signed-in user's rotation, with the account registered on the server:
// the new pairs are stored either way, but only an accepted upload gives
// the server the new keys and expires the fallback pair held before it; a
// refused one leaves that pair unexpired, still the one to use.
void TestZemvoUserValidation::rotatedKeysReachTheServerBeforeTheOldFallbackExpires_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("refused") << false;
    QTest::newRow("accepted") << true;
}

void TestZemvoUserValidation::rotatedKeysReachTheServerBeforeTheOldFallbackExpires()
{
    QFETCH(bool, accepted);
    ZemvoKeyPair::setClocks([] { return qint64(1800000000); }, [] { return qint64(1800000000); });
    const auto restore = qScopeGuard([] { ZemvoKeyPair::setClocks({}, {}); });
    const QString appId = ZemvoCore::ZemvoSession::activeSession()->appID();
    const QSet<int> before = uploadedKeyIds(kAnn, appId);
    QVERIFY(!before.isEmpty());
    std::unique_ptr<ZemvoKeyPair> oldFallback(ZemvoKeyPair::getFallbackKeyPair());
    QVERIFY(oldFallback);
    QCOMPARE(oldFallback->expireTime, 0);
    ZemvoKeyPair::setFallbackKeyNeeded(true);
    const auto factory = ZemvoCore::ZemvoKeyPairFactory::ensureInstance();
    factory->replenishKeyPairs(2);
    QTRY_COMPARE(factory->heldFallbackIdentifier(), oldFallback->identifier);
    if (!accepted)
        QVERIFY(m_net.server->script({{"path", "/rotateKey.php"}, {"apiStatus", 16}}));

    auto rotation = std::make_unique<ZemvoRotateKeyContext>(2, true, 1);
    QVERIFY(run(rotation.get()));
    QCOMPARE(rotation->apiStatus, accepted ? 0 : 16);
    const int newest = int(ZemvoCore::ZemvoSession::activeSession()->account()->lastAPID);
    const QSet<int> fresh{newest - 1, newest};
    for (int id : fresh) {
        const QList<ZemvoKeyPair *> stored = ZemvoKeyPair::getKeyPairsWithID(id);
        const bool found = !stored.isEmpty();
        qDeleteAll(stored);
        QVERIFY(found);
    }
    const QSet<int> after = uploadedKeyIds(kAnn, appId);
    QCOMPARE(after, accepted ? before + fresh : before);
    QCOMPARE(ZemvoKeyPair(oldFallback->identifier).expireTime != 0, accepted);
    QCOMPARE(ZemvoKeyPair::fallbackKeyNeeded(), !accepted);
}
