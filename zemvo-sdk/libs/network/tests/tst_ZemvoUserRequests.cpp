// The user existence, new free user and invitation requests against the
// test server over real TLS: the user states they accept and reject, and
// the per-address results of a multiple invitation.
#include "NetworkTestServer.h"
#include "TaskServiceFixture.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoUserExistsContext.h"
#include "ZemvoUserInviteContext.h"
#include "ZemvoUserNewContext.h"

using namespace nettest;

namespace {

// Adds to the fixture's default accounts one address for each special answer the existence rows
// need: a single sign-on user with a company, one whose company is empty, and one marked as
// invited.
QJsonObject accounts()
{
    QJsonObject all = defaultAccounts();
    QJsonArray list = all.value("accounts").toArray();
    list.append(QJsonObject{{"userId", "sso@example.org"}, {"companyId", "acme"}});
    list.append(QJsonObject{{"userId", "nocompany@example.org"}, {"companyId", ""}});
    list.append(QJsonObject{{"userId", "invited@example.org"}, {"isUserInvited", true}});
    // The array taken out above is a copy, so the additions reach the object only when the list is
    // put back under the same key.
    all.insert("accounts", list);
    return all;
}

}

// One server and service, started with the accounts above, serve the whole run. Qt Test calls init
// before every data row, so each row starts from a reset server and then sets its own script if it
// has one.
class TestZemvoUserRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QString why; QVERIFY2(m_fixture.start(&why, accounts()), qPrintable(why)); }
    void cleanupTestCase() { m_fixture.stop(); }
    void init() { QVERIFY(m_fixture.server->reset()); }
    void userExists_data();
    void userExists();
    void userNew_data();
    void userNew();
    void invite_data();
    void invite();

private:
    TaskServiceFixture m_fixture;
};

void TestZemvoUserRequests::userExists_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("applyHash");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<int>("userState");
    QTest::addColumn<QString>("companyId");
    QTest::addColumn<bool>("invited");
    QTest::newRow("hashed user") << userId << true << QJsonObject() << 0 << 1 << "" << false;
    QTest::newRow("unknown plain") << "nobody@example.org" << false << QJsonObject() << 0 << 0 << "" << false;
    QTest::newRow("single sign-on") << "sso@example.org" << true << QJsonObject() << 0 << 2 << "acme" << false;
    // Status 9 comes with user state 2 here, so the state read from the answer is kept although
    // the request fails. The rows with states 3 and -1 also give 9 but leave the state at 0.
    QTest::newRow("sso without company kept but rejected")
        << "nocompany@example.org" << true << QJsonObject() << 9 << 2 << "" << false;
    QTest::newRow("invited") << "invited@example.org" << true << QJsonObject() << 0 << 1 << "" << true;
    QTest::newRow("empty value hashed") << "" << true << QJsonObject() << 0 << 0 << "" << false;
    // The scripted answer also says that the user is invited, but the row expects false: when the
    // state is rejected, the invitation mark beside it is not taken over either.
    QTest::newRow("state 3 rejected") << userId << true
                                      << QJsonObject{{"sealed", QJsonObject{{"userState", 3}, {"isUserInvited", true}}}}
                                      << 9 << 0 << "" << false;
    QTest::newRow("state -1 rejected") << userId << true << QJsonObject{{"sealed", QJsonObject{{"userState", -1}}}}
                                       << 9 << 0 << "" << false;
    QTest::newRow("bare status") << userId << true << QJsonObject{{"apiStatus", 16}} << 16 << 0 << "" << false;
}

void TestZemvoUserRequests::userExists()
{
    QFETCH(QString, value);
    QFETCH(bool, applyHash);
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(int, userState);
    QFETCH(QString, companyId);
    QFETCH(bool, invited);
    // An empty script leaves the server to answer from its accounts. The path is added here so
    // that the rows hold only the answer itself.
    if (!script.isEmpty()) {
        script.insert("path", "/userExists.php");
        QVERIFY(m_fixture.server->script(script));
    }
    ZemvoUserExistsContext context(value, applyHash, 1);
    QCOMPARE(context.email.isEmpty(), value.isEmpty());
    QCOMPARE(context.email == value, !applyHash || value.isEmpty());
    QVERIFY(runOnce(*m_fixture.service, context));
    QCOMPARE(context.apiStatus, apiStatus);
    QCOMPARE(context.resultText, apiStatus ? ZemvoAPICodeStrings::stringForCode(apiStatus, QString()) : QString());
    QCOMPARE(int(context.userState), userState);
    QCOMPARE(context.companyId, companyId);
    QCOMPARE(context.isUserInvited, invited);
}

void TestZemvoUserRequests::userNew_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<int>("userState");
    QTest::addColumn<quint64>("transactionId");
    // The expected ID is 615 below the largest unsigned 64-bit number. It does not fit a signed
    // 64-bit integer and a double cannot hold it exactly, so it matches only if every digit
    // survives the parsing.
    QTest::newRow("invitation sent") << "new@example.org" << QJsonObject() << 0 << 0
                                     << quint64(18446744073709551000ull);
    QTest::newRow("existing account") << userId << QJsonObject() << 0 << 1 << quint64(18446744073709551000ull);
    QTest::newRow("numeric id") << "new@example.org"
                                << QJsonObject{{"sealed", QJsonObject{{"userState", 0}, {"transactionId", 42}}}} << 0
                                << 0 << quint64(42);
    QTest::newRow("id not a number") << "new@example.org"
                                     << QJsonObject{{"sealed", QJsonObject{{"transactionId", "x1"}}}} << 0 << 0
                                     << quint64(0);
    // The rejected state takes the transaction ID with it: the answer holds 7, but the context
    // must end with 0.
    QTest::newRow("state 3 rejected") << "new@example.org"
                                      << QJsonObject{{"sealed", QJsonObject{{"userState", 3}, {"transactionId", 7}}}}
                                      << 9 << 0 << quint64(0);
    QTest::newRow("bare status") << "" << QJsonObject() << 16 << 0 << quint64(0);
}

void TestZemvoUserRequests::userNew()
{
    QFETCH(QString, email);
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(int, userState);
    QFETCH(quint64, transactionId);
    if (!script.isEmpty()) {
        script.insert("path", "/newFreeUser.php");
        QVERIFY(m_fixture.server->script(script));
    }
    ZemvoUserNewContext context(email, 1);
    QVERIFY(runOnce(*m_fixture.service, context));
    QCOMPARE(context.apiStatus, apiStatus);
    QCOMPARE(int(context.userState), userState);
    QCOMPARE(context.transactionId, transactionId);
}

// A multiple invitation whose answer is not the list of results reports
// the failure instead of success.
void TestZemvoUserRequests::invite_data()
{
    QTest::addColumn<QStringList>("emails");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<QString>("results");
    QTest::newRow("single") << QStringList{"new@example.org"} << QJsonObject() << 0 << "";
    QTest::newRow("single, answer not read")
        << QStringList{"new@example.org"} << QJsonObject{{"body", "whatever the server says"}} << 0 << "";
    // Each result is written as address:success:alreadyExists. The existing account gives 0:1, as
    // it is not invited again, and the new address gives 1:0.
    QTest::newRow("multiple") << QStringList{userId, "new@example.org"} << QJsonObject() << 0
                              << userId + ":0:1," + "new@example.org:1:0";
    QTest::newRow("multiple, object answer")
        << QStringList{userId, "new@example.org"} << QJsonObject{{"sealed", QJsonObject{{"invited", true}}}} << 9
        << "";
    QTest::newRow("bare status") << QStringList{""} << QJsonObject() << 16 << "";
}

void TestZemvoUserRequests::invite()
{
    QFETCH(QStringList, emails);
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(QString, results);
    if (!script.isEmpty()) {
        script.insert("path", "/inviteFreeUser.php");
        QVERIFY(m_fixture.server->script(script));
    }
    // A list of one address goes through the constructor for a single address, so the rows reach
    // both forms of the request. The size alone decides: the list with one empty string is also a
    // single invitation.
    std::unique_ptr<ZemvoUserInviteContext> context =
        emails.size() == 1 ? std::make_unique<ZemvoUserInviteContext>(emails.first(), 1)
                           : std::make_unique<ZemvoUserInviteContext>(emails, 1);
    QVERIFY(runOnce(*m_fixture.service, *context));
    QCOMPARE(context->apiStatus, apiStatus);
    QStringList got;
    // Flattening the results into one string lets a single comparison check the addresses, both
    // flags, the count and the order.
    for (const ZemvoUserInviteContext::InviteResult &r : qAsConst(context->results))
        got.append(QStringLiteral("%1:%2:%3").arg(r.email).arg(int(r.success)).arg(int(r.alreadyExists)));
    QCOMPARE(got.join(','), results);
}

QTEST_GUILESS_MAIN(TestZemvoUserRequests)
#include "tst_ZemvoUserRequests.moc"
