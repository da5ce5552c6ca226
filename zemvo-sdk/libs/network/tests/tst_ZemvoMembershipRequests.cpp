// The network membership requests against the test server over real TLS,
// with a real store and a signed-in core session: what the network
// information writes to the account row, the invitations read from a sealed
// BSON document, and the outcomes of joining, refusing and inviting.
#include "NetworkTestServer.h"
#include "SessionTestAccount.h"
#include "TaskServiceFixture.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoAccount.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoInviteUsersContext.h"
#include "ZemvoNetworkInfoGetContext.h"
#include "ZemvoNetworkInvitesGetContext.h"
#include "ZemvoNetworkJoinContext.h"
#include "ZemvoNetworkRefuseContext.h"
#include "ZemvoSession.h"
#include "ZemvoStatusStrings.h"

#include <QBuffer>
#include <QImage>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace nettest;
using Session = ZemvoCore::ZemvoSession;

namespace {

QJsonObject sealed(const QJsonObject &answer)
{
    return QJsonObject{{"sealed", answer}, {"sealedBase64", true}};
}

QString pictureUrl(QImage *picture)
{
    *picture = QImage(2, 2, QImage::Format_RGB32);
    picture->fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture->save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(png.toBase64());
}

}

class TestZemvoMembershipRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void networkInfoUpdatesAccountRow_data();
    void networkInfoUpdatesAccountRow();
    void invitesReadInOrder();
    void invitesThatDoNotOpenAreEmpty();
    void membershipChanges_data();
    void membershipChanges();

private:
    ZemvoCore::ZemvoAccount *account() const { return m_session->account(); }

    QTemporaryDir m_dir;
    Session::Ptr m_session;
    TaskServiceFixture m_fixture;
};

void TestZemvoMembershipRequests::initTestCase()
{
    SessionTest::useDataDirectory(m_dir.path() + "/data");
    const QString deviceId = ZemvoAppContext::getDeviceIdentifier();
    QVERIFY(SessionTest::createStore(SessionTest::generateAccount(userId, deviceId)));
    m_session = Session::login(new ZemvoCore::ZemvoAccount(1), SessionTest::password, deviceId, 5980401);
    QCOMPARE(m_session->status(), 1);
    QJsonObject accounts = defaultAccounts();
    QJsonObject network = accounts.value("network").toObject();
    network.insert("name", "Example Org");
    network.insert("version", 4);
    network.insert("admins", QJsonArray{"admin@example.org", "second@example.org"});
    network.insert("invites", QJsonArray{QJsonObject{{"network", "net-2"}, {"name", "Partner"}, {"modified", 17},
                                                     {"admins", QJsonArray{"p@partner.org", "q@partner.org"}}},
                                         QJsonObject{{"network", "net-3"}, {"name", "Third"}, {"modified", 5}}});
    accounts.insert("network", network);
    QString why;
    QVERIFY2(m_fixture.start(&why, accounts, true), qPrintable(why));
}

void TestZemvoMembershipRequests::cleanupTestCase()
{
    m_fixture.stop();
    m_session.reset();
    Session::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
}

void TestZemvoMembershipRequests::init()
{
    QVERIFY(m_fixture.server->reset());
    account()->networkName = QStringLiteral("Before");
    account()->networkAdminEmail = QStringLiteral("before@example.org");
    account()->networkVersion = 1;
    account()->networkImage.reset();
    account()->setModified(true);
    account()->Save();
    QVERIFY(!account()->lastSaveFailed());
}

// What the row holds afterwards, in memory and as stored.
void TestZemvoMembershipRequests::networkInfoUpdatesAccountRow_data()
{
    QTest::addColumn<QString>("networkId");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("adminEmail");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("picture");
    QImage picture;
    const QString url = pictureUrl(&picture);
    QTest::newRow("first admin") << "net-1" << QJsonObject() << 0 << "Example Org" << "admin@example.org" << 4
                                 << false;
    QTest::newRow("no admins clears")
        << "net-1" << sealed({{"status", 0}, {"name", "Solo"}, {"version", 5}, {"admins", QJsonArray()}}) << 0
        << "Solo" << "" << 5 << false;
    QTest::newRow("no picture for network 0")
        << "0" << sealed({{"status", 0}, {"name", "Pic"}, {"version", 6}, {"image", url}}) << 0 << "Pic" << "" << 6
        << false;
    QTest::newRow("refused leaves row") << "net-1" << sealed({{"status", 5}}) << 5 << "Before"
                                        << "before@example.org" << 1 << false;
    QTest::newRow("bare status leaves row") << "net-1" << QJsonObject{{"apiStatus", 16}} << 16 << "Before"
                                            << "before@example.org" << 1 << false;
    // Last: a stored picture stays in the row (a save never clears it).
    QTest::newRow("picture stored")
        << "net-1" << sealed({{"status", 0}, {"name", "Pic"}, {"version", 6}, {"image", url}}) << 0 << "Pic" << ""
        << 6 << true;
}

void TestZemvoMembershipRequests::networkInfoUpdatesAccountRow()
{
    QFETCH(QString, networkId);
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(QString, name);
    QFETCH(QString, adminEmail);
    QFETCH(int, version);
    QFETCH(bool, picture);
    account()->networkId = networkId;
    if (!script.isEmpty()) {
        script.insert("path", "/getNetworkInfo.php");
        QVERIFY(m_fixture.server->script(script));
    }
    ZemvoNetworkInfoGetContext context(1);
    QVERIFY(runOnce(*m_fixture.service, context));
    QCOMPARE(context.apiStatus, apiStatus);
    QCOMPARE(context.networkInfo != nullptr, apiStatus == 0);
    QCOMPARE(context.resultText.isEmpty(), apiStatus == 0);
    if (apiStatus != 0)
        QCOMPARE(context.resultText, ZemvoAPICodeStrings::stringForCode(apiStatus, QString()));
    ZemvoCore::ZemvoAccount stored(1);
    for (const ZemvoCore::ZemvoAccount *row : {account(), &stored}) {
        QCOMPARE(row->networkName, name);
        QCOMPARE(row->networkAdminEmail, adminEmail);
        QCOMPARE(row->networkVersion, version);
        QCOMPARE(row->networkImage.has_value(), picture);
    }
    // The administrator's address identifies a person: the file holds it sealed.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    QVERIFY(query.exec(QStringLiteral("SELECT networkAdminEmail FROM Zemvo_Account")) && query.next());
    QCOMPARE(query.value(0).toByteArray().isEmpty(), adminEmail.isEmpty());
    if (!adminEmail.isEmpty()) {
        QCOMPARE(query.value(0).userType(), int(QMetaType::QByteArray));
        QVERIFY(!query.value(0).toByteArray().contains(adminEmail.toUtf8()));
    }
}

void TestZemvoMembershipRequests::invitesReadInOrder()
{
    ZemvoNetworkInvitesGetContext context(1);
    QVERIFY(runOnce(*m_fixture.service, context));
    QCOMPARE(context.apiStatus, 0);
    QCOMPARE(context.result, 1);
    QCOMPARE(int(context.invites.size()), 2);
    QCOMPARE(context.invites[0]->networkId, QStringLiteral("net-2"));
    QCOMPARE(context.invites[0]->name, QStringLiteral("Partner"));
    QCOMPARE(context.invites[0]->version, 17);
    QCOMPARE(context.invites[0]->admins, (QStringList{"p@partner.org", "q@partner.org"}));
    QVERIFY(!context.invites[0]->image);
    QCOMPARE(context.invites[1]->networkId, QStringLiteral("net-3"));
    QCOMPARE(context.invites[1]->version, 5);
    QVERIFY(context.invites[1]->admins.isEmpty());
}

// Success with an empty list and API status -2: receivers treat it as a
// failure.
void TestZemvoMembershipRequests::invitesThatDoNotOpenAreEmpty()
{
    QVERIFY(m_fixture.server->script({{"path", "/getNetworkInvites.php"}, {"body", "this is not sealed"}}));
    ZemvoNetworkInvitesGetContext context(1);
    QVERIFY(runOnce(*m_fixture.service, context));
    QCOMPARE(context.apiStatus, -2);
    QCOMPARE(context.result, 1);
    QVERIFY(context.invites.empty());
}

void TestZemvoMembershipRequests::membershipChanges_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<int>("result");
    QTest::newRow("join") << "join" << "" << 0 << 1;
    QTest::newRow("join refused") << "join" << "{\"status\":13}" << 13 << 1;
    QTest::newRow("join unreadable") << "join" << "not an answer" << -2 << -2;
    QTest::newRow("refuse") << "refuse" << "" << 0 << 1;
    QTest::newRow("refuse refused") << "refuse" << "{\"status\":13}" << 0 << -1;
    QTest::newRow("refuse unreadable") << "refuse" << "not an answer" << 0 << -2;
    QTest::newRow("invite") << "invite" << "" << 0 << 1;
    QTest::newRow("invite nobody") << "invite nobody" << "" << 0 << -1;
    QTest::newRow("invite unreadable") << "invite" << "not an answer" << 0 << -2;
}

void TestZemvoMembershipRequests::membershipChanges()
{
    QFETCH(QString, kind);
    QFETCH(QString, reply);
    QFETCH(int, apiStatus);
    QFETCH(int, result);
    const QString path = kind == "join" ? "/joinNetwork.php" : kind == "refuse" ? "/refuseNetwork.php"
                                                                                 : "/inviteUsers.php";
    if (!reply.isEmpty())
        QVERIFY(m_fixture.server->script({{"path", path}, {"body", reply}}));
    int gotApi = 0, gotResult = 0;
    QString text;
    auto take = [&](const ZemvoRequestContext &c) {
        gotApi = c.apiStatus;
        gotResult = c.result;
        text = c.resultText;
    };
    if (kind == "join") {
        ZemvoNetworkJoinContext context(QStringLiteral("net-2"), {}, 1);
        QVERIFY(runOnce(*m_fixture.service, context));
        take(context);
    } else if (kind == "refuse") {
        ZemvoNetworkRefuseContext context({QStringLiteral("net-2"), QStringLiteral("net-3")}, 1);
        QVERIFY(runOnce(*m_fixture.service, context));
        take(context);
    } else {
        const QStringList emails = kind == "invite" ? QStringList{"", "new@example.org"} : QStringList{"", ""};
        ZemvoInviteUsersContext context({}, emails, 1);
        QVERIFY(runOnce(*m_fixture.service, context));
        take(context);
    }
    QCOMPARE(gotApi, apiStatus);
    QCOMPARE(gotResult, result);
    const QString expected = apiStatus != 0 ? ZemvoAPICodeStrings::stringForCode(apiStatus, QString())
        : result != 1                       ? ZemvoStatusStrings::stringForStatus(result)
                                            : QString();
    QCOMPARE(text, expected);
}

QTEST_GUILESS_MAIN(TestZemvoMembershipRequests)
#include "tst_ZemvoMembershipRequests.moc"
