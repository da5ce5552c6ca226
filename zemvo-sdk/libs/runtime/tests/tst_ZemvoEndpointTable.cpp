/*
 * Checks how ZemvoAppContext turns its bases into endpoint URLs, by setting the service, default
 * and directory bases through static setters and comparing the strings the getters return. The
 * bases are process-wide, so init() empties them before every test function and data row;
 * otherwise results would depend on the order of the tests. The last test reads from several
 * threads while the base changes, to show that a reader gets an entry made from one base and not
 * from a mix.
 */
#include "ZemvoAppContext.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

class TestZemvoEndpointTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void emptyBasesGiveBarePaths();
    void baseAndDefaultSelection();
    void serviceRootDropsEveryVersionPath();
    void everyEntryIsNamedAfterItsPath();
    void directoryEntry();
    void builders();
    void hostName_data();
    void hostName();
    void readersSeeWholeStrings();
};

void TestZemvoEndpointTable::init()
{
    ZemvoAppContext::setBaseURL(QString());
    ZemvoAppContext::setDefaultBaseURLs(QString(), QString());
    ZemvoAppContext::setDirectoryBaseURL(QString());
}

void TestZemvoEndpointTable::emptyBasesGiveBarePaths()
{
    QCOMPARE(ZemvoAppContext::postMessageURL(), QStringLiteral("/postMessage.php"));
    QCOMPARE(ZemvoAppContext::migrate117URL(), QStringLiteral("/migrate_117.php"));
    QCOMPARE(ZemvoAppContext::callStartURL(), QStringLiteral("/api/call/start"));
    QCOMPARE(ZemvoAppContext::directorySearchURL(), QStringLiteral("/directory/search"));
}

void TestZemvoEndpointTable::baseAndDefaultSelection()
{
    ZemvoAppContext::setDefaultBaseURLs("https://default.test/117/src", QString());
    QCOMPARE(ZemvoAppContext::doLoginURL(), QStringLiteral("https://default.test/117/src/doLogin.php"));
    // A base that is set wins over the default, and setting it to an empty string further down
    // brings the default back.
    ZemvoAppContext::setBaseURL("https://org.test:8443/117/src");
    QCOMPARE(ZemvoAppContext::doLoginURL(), QStringLiteral("https://org.test:8443/117/src/doLogin.php"));
    QCOMPARE(ZemvoAppContext::baseURL(), QStringLiteral("https://org.test:8443/117/src"));
    ZemvoAppContext::setBaseURL(QString()); // back to the default
    QCOMPARE(ZemvoAppContext::getXUsersURL(), QStringLiteral("https://default.test/117/src/getXUsers.php"));
    // Base and path are joined as they are, so the base's final slash and the path's leading one
    // both stay.
    ZemvoAppContext::setBaseURL("https://slash.test/");
    QCOMPARE(ZemvoAppContext::doKillxURL(), QStringLiteral("https://slash.test//doKillx.php")); // not normalised
}

void TestZemvoEndpointTable::serviceRootDropsEveryVersionPath()
{
    ZemvoAppContext::setBaseURL("https://h.test/117/src");
    QCOMPARE(ZemvoAppContext::fileProxyUploadURL(), QStringLiteral("https://h.test/fileproxy/upload"));
    QCOMPARE(ZemvoAppContext::fileProxyDownloadURL(), QStringLiteral("https://h.test/fileproxy/download"));
    QCOMPARE(ZemvoAppContext::callStatusURL(), QStringLiteral("https://h.test/api/call/status"));
    ZemvoAppContext::setBaseURL("https://h.test/117/src/x/117/src");
    QCOMPARE(ZemvoAppContext::callStartURL(), QStringLiteral("https://h.test/x/api/call/start"));
    QCOMPARE(ZemvoAppContext::initCallURL(), QStringLiteral("https://h.test/117/src/x/117/src/initCall.php"));
}

// Independent of the macro table: each ".php" entry must end in its path.
void TestZemvoEndpointTable::everyEntryIsNamedAfterItsPath()
{
    ZemvoAppContext::setBaseURL("B");
    // The names stand in the order of the enumeration, because the loop below casts the index to
    // ZemvoEndpoint. A new ".php" endpoint has to be added at its own position, or the ones after
    // it no longer match.
    const QStringList php{"postMessage", "downloadMessage", "getUserInfo", "getUserStatus", "getQuickResponses",
                          "doLogin", "getSelfInfo", "confirmTwoFactor", "getQRCode", "doChangePw", "rotateKey",
                          "doSuspend", "doKill", "doKillx", "setUserProfile", "getUserProfile",
                          "getAdminConsoleToken", "isEmailVerified", "atoUpdate", "getVerificationData",
                          "registerUserCheck", "registerBotUserCheck", "registerUser", "registerBotUser",
                          "provisionUser", "migrate_117", "linkExternalID", "verifyUserRegistrationCode",
                          "skipExternalId", "userExists", "newFreeUser", "inviteFreeUser", "getOpenIdConnectInfo",
                          "provisionSSOUser", "doSSOLogout", "doSSOReauth", "createAccount", "resetAccount",
                          "addDevice", "pushNewDevice", "getContacts", "setContacts", "getXUsers",
                          "setGroupBackup", "getGroupBackup", "getNetworkInfo", "getNetworkInvites", "joinNetwork",
                          "refuseNetwork", "inviteUsers", "getNetworkConfig", "initCall", "getCallStatus",
                          "getBotDirectory"};
    // 54 names and 4 entries without ".php" make the 58; the loop covers the values 0 to 53.
    QCOMPARE(php.size() + 4, int(ZemvoEndpoint::Count)); // 58 endpoints in all
    for (int i = 0; i < php.size(); ++i)
        QCOMPARE(ZemvoAppContext::endpointURL(ZemvoEndpoint(i)), "B/" + php[i] + ".php");
    QCOMPARE(ZemvoAppContext::endpointURL(ZemvoEndpoint::Count), QString());
}

void TestZemvoEndpointTable::directoryEntry()
{
    ZemvoAppContext::setDefaultBaseURLs("https://d.test/117/src", "https://dir-default.test");
    QCOMPARE(ZemvoAppContext::directorySearchURL(), QStringLiteral("https://dir-default.test/directory/search"));
    ZemvoAppContext::setDirectoryBaseURL("https://dir.test");
    QCOMPARE(ZemvoAppContext::directorySearchURL(), QStringLiteral("https://dir.test/directory/search"));
    const QString login = ZemvoAppContext::doLoginURL();
    ZemvoAppContext::setBaseURL("https://other.test/117/src");
    // A directory base of its own keeps this entry apart from the service base, which has just
    // moved to another host.
    QCOMPARE(ZemvoAppContext::directorySearchURL(), QStringLiteral("https://dir.test/directory/search"));
    ZemvoAppContext::setDirectoryBaseURL("https://dir2.test");
    QCOMPARE(ZemvoAppContext::doLoginURL(), QStringLiteral("https://other.test/117/src/doLogin.php"));
    QVERIFY(login != ZemvoAppContext::doLoginURL());
}

void TestZemvoEndpointTable::builders()
{
    ZemvoAppContext::setBaseURL("https://h.test/117/src");
    QCOMPARE(ZemvoAppContext::getSwitchboardURL(), QStringLiteral("https://h.test/switchboard"));
    QCOMPARE(ZemvoAppContext::getPushDeviceURL(), QStringLiteral("https://h.test/push-device"));
    QCOMPARE(ZemvoAppContext::getDirectoryIndexURL(), QStringLiteral("https://h.test/directory/index"));
    // Differs from directorySearchURL(): this one is built from the service root and does not use
    // the directory base.
    QCOMPARE(ZemvoAppContext::getDirectorySearchURL(), QStringLiteral("https://h.test/directory/search"));
    // The parameters stand behind the "#", so they are part of the fragment, which a browser does
    // not send to the server.
    QCOMPARE(ZemvoAppContext::getAdminConsoleURL("app1", "tok"),
             QStringLiteral("https://h.test/admin/v2/#/open?appid=app1&token=tok"));
}

void TestZemvoEndpointTable::hostName_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("host");
    QTest::newRow("with port") << "https://h.example:8443/117/src" << "h.example";
    QTest::newRow("without port") << "https://h.example/117/src" << "h.example";
    QTest::newRow("plain http") << "http://h.example/117/src" << "h.example";
    QTest::newRow("host only") << "h.example" << "h.example";
    QTest::newRow("no scheme, path") << "h.example/117/src" << "h.example";
    // The scheme is only recognised in lower case. Here it stays in the text, and the host is cut
    // at the first colon, which leaves "HTTPS".
    QTest::newRow("upper-case scheme kept") << "HTTPS://h.example" << "HTTPS";
}

void TestZemvoEndpointTable::hostName()
{
    QFETCH(QString, base);
    QFETCH(QString, host);
    ZemvoAppContext::setBaseURL(base);
    QCOMPARE(ZemvoAppContext::getServerHostName(), host);
}

// While the base flips between two URLs, every read must be one of the two
// complete entries.
void TestZemvoEndpointTable::readersSeeWholeStrings()
{
    // The bases differ in length as well as in text, so a mix of old and new data would equal
    // neither entry.
    const QString a = "https://a.test/117/src", b = "https://bbbbbbbbbbbbbbbbbbbbbbbbbb.test/117/src";
    const QString entryA = a + "/postMessage.php", entryB = b + "/postMessage.php";
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // Has to come before the readers start: after init() they would see the bare
    // "/postMessage.php" and count it as bad.
    ZemvoAppContext::setBaseURL(a);
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const QString seen = ZemvoAppContext::postMessageURL();
                if (seen != entryA && seen != entryB)
                    ++bad;
            }
        });
    // Begins with b at i = 0, so the first round already changes the value set above.
    for (int i = 0; i < 2000; ++i)
        ZemvoAppContext::setBaseURL(i % 2 ? a : b);
    // The threads are joined before the check, because a failing QCOMPARE returns at once and
    // destroying a joinable std::thread ends the process.
    stop = true;
    for (auto &t : readers)
        t.join();
    QCOMPARE(bad.load(), 0);
}

QTEST_GUILESS_MAIN(TestZemvoEndpointTable)
#include "tst_ZemvoEndpointTable.moc"
