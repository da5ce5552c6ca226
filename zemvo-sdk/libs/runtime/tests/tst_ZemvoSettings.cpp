/*
 * Checks the persistent settings: static accessors that work on whichever store is passed in, be
 * it the user settings, the network bootstrap or the server list. A table of getters and setters
 * covers the keys that simply keep a value, and separate tests cover those with rules of their
 * own, such as URLs, certificates, proxy versions and server rotation. The last tests run
 * initialize() with an environment and a credential cache to see when auto login is kept, used or
 * turned off. Files go to temporary directories, and initTestCase() redirects the home folder
 * before a store is opened.
 */
#include "EnvironmentMgr.h"
#include "ZemvoNetworkServers.h"
#include "ZemvoNetworkSettings.h"
#include "ZemvoSettings.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <thread>

using Getter = std::function<QVariant(QSettings &)>;
using Setter = std::function<void(QSettings &, const QVariant &)>;
// Lets the std::function types travel in a QVariant, which test data columns need; a row can then
// bring its own accessors.
Q_DECLARE_METATYPE(Getter)
Q_DECLARE_METATYPE(Setter)

namespace {

// A certificate made by the openssl command line, as PEM text.
QString makeCertificate(const QTemporaryDir &dir, const QString &subject = "/CN=Servers Store",
                        const QString &serial = "0x01")
{
    // Both output files land in dir, so a second call with the same dir replaces the first pair.
    // The returned text does not depend on them any more.
    QProcess openssl;
    openssl.setWorkingDirectory(dir.path());
    // With -nodes and -subj, openssl has no passphrase or name to ask for; a prompt would hold the
    // run until the timeout.
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                              "-keyout", "k.pem", "-out", "c.pem", "-days", "2", "-subj", subject, "-set_serial",
                              serial});
    // waitForFinished() also returns false when the program could not be started, so a missing
    // openssl gives an empty string too.
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
        return QString();
    QFile file(dir.filePath("c.pem"));
    file.open(QIODevice::ReadOnly);
    // Trimming drops the final line break, so the END line is the last element when certificates()
    // splits the text.
    return QString::fromLatin1(file.readAll()).trimmed();
}

} // namespace

class TestZemvoSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keysRoundTrip_data();
    void keysRoundTrip();
    void storesLiveInTheDataDirectory();
    void refusedInputs();
    void baseUrl_data();
    void baseUrl();
    void certificates();
    void failedLoginAttempts();
    void proxyConfig();
    void voiceVideoServers();
    void updateFeedUrl_data();
    void updateFeedUrl();
    void downloadsKeepsUserChoice();
    void presenceFollowsNetwork();
    void initializeAutoLogin_data();
    void initializeAutoLogin();
    void reauthenticationTurnsAutoLoginOff();

private:
    // A member, so that the folder behind HOME lasts until the last test is done.
    QTemporaryDir m_home;
};

void TestZemvoSettings::initTestCase()
{
    // The system download folder is $HOME/Downloads of a home of our own.
    qputenv("HOME", m_home.path().toUtf8());
    // Qt works out its native settings paths once and keeps them, so this must be set before the
    // first store is made.
    qputenv("XDG_CONFIG_HOME", m_home.filePath(".config").toUtf8());
    // The folder has to exist: without it the download setting falls back to the home folder, as
    // downloadsKeepsUserChoice() shows.
    QVERIFY(QDir(m_home.path()).mkpath("Downloads"));
}

void TestZemvoSettings::keysRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Getter>("get");
    QTest::addColumn<Setter>("set");
    QTest::addColumn<QVariant>("fallback");
    QTest::addColumn<QVariant>("sample");

    using S = ZemvoSettings;
    // The sample is the opposite of the fallback, so a setter that writes nothing cannot pass:
    // hd_video falls back to true and is written as false.
    const auto boolRow = [](const char *key, bool (*get)(QSettings &), void (*set)(QSettings &, bool), bool fallback) {
        QTest::newRow(key) << QString(key) << Getter([get](QSettings &s) { return QVariant(get(s)); })
                           << Setter([set](QSettings &s, const QVariant &v) { set(s, v.toBool()); })
                           << QVariant(fallback) << QVariant(!fallback);
    };
    boolRow("always_reauth_display", S::getAlwaysReauthDisplay, S::setAlwaysReauthDisplay, false);
    boolRow("autologin", S::isAutoLoginEnabled, S::setAutoLogin, false);
    boolRow("contactspermission", S::getContactsPermission, S::setContactsPermission, false);
    boolRow("enableNotifications", S::getEnableNotifications, S::setEnableNotifications, true);
    boolRow("enableProxy", S::getEnableProxy, S::setEnableProxy, false);
    boolRow("first_login", S::getFirstLogin, S::setFirstLogin, true);
    boolRow("forceZOA", S::getForceZOA, S::setForceZOA, false);
    boolRow("force_tcp_calling", S::getForceTcpCalling, S::setForceTcpCalling, false);
    boolRow("friend_finder", S::getFriendFinder, S::setFriendFinder, false);
    boolRow("hd_video", S::getHdVideo, S::setHdVideo, true);
    boolRow("link_previews", S::getLinkPreviews, S::setLinkPreviews, true);
    boolRow("locationDisplayMaps", S::getLocationDisplayMaps, S::setLocationDisplayMaps, true);
    boolRow("logging_emulate_prod", S::getLoggingEmulateProd, S::setLoggingEmulateProd, false);
    boolRow("logging_enabled", S::getLoggingEnabled, S::setLoggingEnabled, true);
    boolRow("messagesRightSide", S::getMessagesRightSide, S::setMessagesRightSide, true);
    boolRow("onlyShow1To1Notifications", S::getOnlyShow1To1Notifications, S::setOnlyShow1To1Notifications, false);
    boolRow("randomizeDomains", S::getRandomizeDomains, S::setRandomizeDomains, false);
    boolRow("rememberPassword", S::getRememberPassword, S::setRememberPassword, false);
    boolRow("showAnonymousNotifications", S::getShowAnonymousNotifications, S::setShowAnonymousNotifications, false);

    // For keys that hold other types, or whose accessors need more than the store and a value.
    const auto row = [](const char *key, Getter get, Setter set, QVariant fallback, QVariant sample) {
        QTest::newRow(key) << QString(key) << get << set << fallback << sample;
    };
    row("autounlockmsgs", [](QSettings &s) { return QVariant(S::getAutoUnlockMsgs(s, EnvironmentMgr::Enterprise)); },
        [](QSettings &s, const QVariant &v) { S::setAutoUnlockMsgs(s, v.toBool()); }, true, false);
    // The same key as the row before with another environment: unset, it reads true for Enterprise
    // and false for Messenger. The setter takes no environment, so a stored value has to win in
    // both.
    row("autounlockmsgs messenger",
        [](QSettings &s) { return QVariant(S::getAutoUnlockMsgs(s, EnvironmentMgr::Messenger)); },
        [](QSettings &s, const QVariant &v) { S::setAutoUnlockMsgs(s, v.toBool()); }, false, true);
    // The quotes and braces in the sample have to survive the escaping of the INI file.
    row("cfwproxycfg", [](QSettings &s) { return QVariant(S::getRuziProxyConfig(s)); },
        [](QSettings &s, const QVariant &v) { S::setRuziProxyConfig(s, v.toString()); }, QString(), "{\"edge\":1}");
    row("cfwproxycfgv", [](QSettings &s) { return QVariant(S::getRuziProxyConfigVersion(s)); },
        [](QSettings &s, const QVariant &v) { S::setRuziProxyConfigVersion(s, v.toInt()); }, 0, 7);
    row("forceDeviceLockout", [](QSettings &s) { return QVariant(S::getForceDeviceLockout(s)); },
        [](QSettings &s, const QVariant &v) { S::setForceDeviceLockout(s, v.toInt()); }, 0, 5);
    row("last_attempted_user", [](QSettings &s) { return QVariant(S::getLastAttemptedUser(s)); },
        [](QSettings &s, const QVariant &v) { S::setLastAttemptedUser(s, v.toString()); }, QString(), "alice");
    row("last_successful_user", [](QSettings &s) { return QVariant(S::getLastSuccessfulUser(s)); },
        [](QSettings &s, const QVariant &v) { S::setLastSuccessfulUser(s, v.toString()); }, QString(), "bob");
    // 1 << 40 is 1099511627776, beyond 32 bits; a value cut to int on the way would come back as
    // 0.
    row("lastModified", [](QSettings &s) { return QVariant(S::getLastModified(s)); },
        [](QSettings &s, const QVariant &v) { S::setLastModified(s, v.toLongLong()); }, qint64(0),
        qint64(1) << 40);
    row("lastProxyModified", [](QSettings &s) { return QVariant(S::getLastProxyModified(s)); },
        [](QSettings &s, const QVariant &v) { S::setLastProxyModified(s, v.toLongLong()); }, qint64(0),
        qint64(1700000000));
    row("lastSecurityGroupId", [](QSettings &s) { return QVariant(S::getLastSecurityGroupId(s)); },
        [](QSettings &s, const QVariant &v) { S::setLastSecurityGroupId(s, v.toString()); }, QString(), "sg-9");
    row("mapType", [](QSettings &s) { return QVariant(S::getMapType(s)); },
        [](QSettings &s, const QVariant &v) { S::setMapType(s, v.toInt()); }, 0, 2);
    row("mapZoomLevel", [](QSettings &s) { return QVariant(S::getMapZoomLevel(s)); },
        [](QSettings &s, const QVariant &v) { S::setMapZoomLevel(s, v.toInt()); }, 18, 11);
    row("servers", [](QSettings &s) { return QVariant(S::getServers(s)); },
        [](QSettings &s, const QVariant &v) { S::setServers(s, v.toStringList()); }, QStringList(),
        QStringList{"https://a.example.org", "https://b.example.org"});
    row("sso_networkId", [](QSettings &s) { return QVariant(S::getSsoNetworkId(s)); },
        [](QSettings &s, const QVariant &v) { S::setSsoNetworkId(s, v.toString()); }, QString(), "net-1");
    row("vvServers", [](QSettings &s) { return QVariant(S::getVoiceVideoServers(s)); },
        [](QSettings &s, const QVariant &v) { S::setVoiceVideoServers(s, v.toStringList()); }, QStringList(),
        QStringList{"vv1:443", "vv2:443"});
    row("deviceRestoreInProgress", [](QSettings &s) { return QVariant(S::isDeviceRestoreInProgress(s)); },
        [](QSettings &s, const QVariant &v) {
            // Setting and clearing are two functions without a value, so the row picks the
            // matching one.
            if (v.toBool())
                S::setDeviceRestoreInProgress(s);
            else
                S::clearDeviceRestoreInProgress(s);
            // Writes pending changes to the file and rereads it, so the next read agrees with the
            // disk.
            s.sync();
        },
        false, true);
    // Reads the raw key, whose fallback is an invalid QVariant because nothing is stored yet.
    // getDownloadsDir() and the system folder have their own test.
    row("downloads", [](QSettings &s) { return QVariant(s.value("downloads")); },
        [](QSettings &s, const QVariant &v) { S::setDownloadsDir(s, v.toString()); }, QVariant(), "/srv/dl");
}

// Written through one store, read back through a new one on the same file.
void TestZemvoSettings::keysRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(Getter, get);
    QFETCH(Setter, set);
    QFETCH(QVariant, fallback);
    QFETCH(QVariant, sample);
    QTemporaryDir dir;
    {
        // The inner scope matters: QSettings writes pending changes when it is destroyed, so the
        // sample is on disk before the second store opens.
        ZemvoSettings store(dir.path());
        // Has to be read before the setter runs, while the store is still empty.
        QCOMPARE(get(store), fallback);
        set(store, sample);
        QCOMPARE(get(store), sample);
    }
    ZemvoSettings reopened(dir.path());
    QCOMPARE(get(reopened), sample);
}

void TestZemvoSettings::storesLiveInTheDataDirectory()
{
    QTemporaryDir dir;
    ZemvoSettings user(dir.path());
    ZemvoNetworkSettings bootstrap("bootstrap", dir.path());
    ZemvoNetworkSettings fallback("bootstrap.default", dir.path());
    ZemvoNetworkServers servers(dir.path());
    // With a data directory, a store is a file directly in it that bears the plain store name,
    // without a suffix.
    QCOMPARE(user.fileName(), dir.filePath("settings"));
    QCOMPARE(bootstrap.fileName(), dir.filePath("bootstrap"));
    QCOMPARE(fallback.fileName(), dir.filePath("bootstrap.default"));
    QCOMPARE(servers.fileName(), dir.filePath("servers"));
    QCOMPARE(user.format(), QSettings::IniFormat);

    // Without a data location: the native store, under the application name.
    QCoreApplication::setApplicationName("ZemvoTest");
    // The braces are needed: with round brackets this line would declare a function instead of a
    // store.
    ZemvoSettings native{QString()};
    QVERIFY(native.fileName().endsWith("/ZemvoTest/Krellvane.conf"));
    // Shows that the redirection in initTestCase() took effect and the native store is not in the
    // real home folder.
    QVERIFY(native.fileName().startsWith(m_home.path()));
    ZemvoNetworkServers nativeServers{QString()};
    QVERIFY(nativeServers.fileName().endsWith("/ZemvoTest/servers.conf"));
}

void TestZemvoSettings::refusedInputs()
{
    QTemporaryDir dir;
    ZemvoNetworkSettings store("bootstrap", dir.path());
    // Empty values for these keys are turned down with false and leave no trace; the check of
    // allKeys() below relies on a store that nothing else has written to.
    QVERIFY(!ZemvoSettings::setBaseURL(store, QString()));
    QVERIFY(!ZemvoSettings::setCerts(store, {}));
    QVERIFY(!ZemvoSettings::setServers(store, {}));
    QVERIFY(!ZemvoSettings::addCert(store, QString()));
    QVERIFY(store.allKeys().isEmpty());
    // Unlike the server list, an empty voice and video list is accepted, and the key is present
    // afterwards.
    QVERIFY(ZemvoSettings::setVoiceVideoServers(store, {}));
    QVERIFY(store.contains("vvServers"));
    ZemvoSettings::setLastAttemptedUser(store, "carol");
    // An empty name removes the key instead of storing an empty text.
    ZemvoSettings::setLastAttemptedUser(store, QString());
    QVERIFY(!store.contains("last_attempted_user"));
}

void TestZemvoSettings::baseUrl_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("read");
    QTest::newRow("default port dropped") << "https://chat.example.org:443" << "https://chat.example.org";
    QTest::newRow("default port before a path") << "https://chat.example.org:443/org" << "https://chat.example.org/org";
    QTest::newRow("other port kept") << "https://chat.example.org:4430" << "https://chat.example.org:4430";
    // 44301 starts with the digits 443, so cutting out ":443" as plain text would leave "01/x"
    // behind the host. The port has to be compared as a whole.
    QTest::newRow("port starting 443 kept") << "https://chat.example.org:44301/x" << "https://chat.example.org:44301/x";
    QTest::newRow("no port") << "https://chat.example.org" << "https://chat.example.org";
}

void TestZemvoSettings::baseUrl()
{
    QFETCH(QString, given);
    QFETCH(QString, read);
    QTemporaryDir dir;
    ZemvoNetworkSettings store("bootstrap", dir.path());
    QVERIFY(ZemvoSettings::setBaseURL(store, given));
    // The setter appends a path and keeps the port, and the getter takes off both the path and a
    // port of 443. An address ending in :443/org is stored ending in :443/org/117/src and read
    // back ending in /org.
    QCOMPARE(store.value("baseURL").toString(), given + "/117/src");
    QCOMPARE(ZemvoSettings::getBaseURL(store), read);
}

void TestZemvoSettings::certificates()
{
    QTemporaryDir dir;
    const QString pem = makeCertificate(dir);
    QVERIFY(!pem.isEmpty());
    QStringList body = pem.split('\n');
    // Without the BEGIN and END lines, and joined without breaks, what remains is the bare base64
    // body, the first accepted form.
    body.removeFirst();
    body.removeLast();
    QString escaped = pem;
    // Turns line breaks into a backslash and the letter n, as in text copied out of JSON; this is
    // the second accepted form.
    escaped.replace("\n", "\\n");

    ZemvoNetworkServers servers(dir.path());
    QVERIFY(ZemvoSettings::addCert(servers, body.join(QString())));
    QVERIFY(ZemvoSettings::addCert(servers, escaped));
    // A refused certificate has to log this line as well as return false, and a message must be
    // announced before the call that logs it.
    QTest::ignoreMessage(QtDebugMsg, "ZEMVO NETWORK SERVERS UPDATE: ADD SSL CERT - *** Invalid certificate used");
    QVERIFY(!ZemvoSettings::addCert(servers, "bm90IGEgY2VydGlmaWNhdGU="));
    // The serial number and name that Qt's blacklist holds.
    const QString blacklisted = makeCertificate(dir, "/CN=mail.google.com", "0x047ecbe9fca55f7bd09eae36e10cae1e");
    QTest::ignoreMessage(QtDebugMsg, "ZEMVO NETWORK SERVERS UPDATE: ADD SSL CERT - *** Invalid certificate used");
    QVERIFY(!ZemvoSettings::addCert(servers, blacklisted));
    // Stored in the form they were given.
    QCOMPARE(ZemvoSettings::getCerts(servers), QStringList({body.join(QString()), escaped}));
    // Replaces the list instead of adding to it: two entries become one.
    QVERIFY(ZemvoSettings::setCerts(servers, {pem}));
    QCOMPARE(ZemvoSettings::getCerts(servers), QStringList{pem});
}

void TestZemvoSettings::failedLoginAttempts()
{
    QTemporaryDir dir;
    ZemvoSettings store(dir.path());
    // The return value is the new count, and a missing key counts as 0, so the first call gives 1.
    QCOMPARE(ZemvoSettings::incrementFailedLoginAttempts(store), 1);
    QCOMPARE(ZemvoSettings::incrementFailedLoginAttempts(store), 2);
    ZemvoSettings::resetFailedLoginAttempts(store);
    QCOMPARE(ZemvoSettings::getFailedLoginAttempts(store), 0);
}

void TestZemvoSettings::proxyConfig()
{
    QTemporaryDir dir;
    ZemvoNetworkServers store(dir.path());
    // The result does not mean success: it is false here although the text is saved. It turns true
    // below, where time 200 replaces the stored text of time 100.
    QVERIFY(!ZemvoSettings::setProxyConfig(store, 100, "first"));
    QCOMPARE(ZemvoSettings::getProxyConfig(store), QString("first"));
    QCOMPARE(ZemvoSettings::getLastProxyModified(store), qint64(100));
    // The same time stamp is not newer, so the new text is dropped and the stored one stays.
    QVERIFY(!ZemvoSettings::setProxyConfig(store, 100, "ignored"));
    QCOMPARE(ZemvoSettings::getProxyConfig(store), QString("first"));
    QVERIFY(ZemvoSettings::setProxyConfig(store, 200, "second"));
    QCOMPARE(ZemvoSettings::getProxyConfig(store), QString("second"));
}

void TestZemvoSettings::voiceVideoServers()
{
    QTemporaryDir dir;
    ZemvoNetworkServers store(dir.path());
    // An empty list gives an empty string; a list of one gives that same server again.
    QCOMPARE(store.getNextVoiceVideoServer(), QString());
    ZemvoSettings::setVoiceVideoServers(store, {"a"});
    QCOMPARE(store.getNextVoiceVideoServer(), QString("a"));
    // "a" is still the current server from the call before, so the rotation starts with "b" and
    // then alternates.
    ZemvoSettings::setVoiceVideoServers(store, {"a", "b"});
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(store.getNextVoiceVideoServer(), QString("b"));
        QCOMPARE(store.getNextVoiceVideoServer(), QString("a"));
    }
    ZemvoSettings::setVoiceVideoServers(store, {"a", "b", "c"});
    QSet<QString> seen;
    // With three servers the order is left open. The loop asks that a server does not follow
    // itself and that all three turn up within 64 calls.
    for (int i = 0; i < 64; ++i) {
        const QString previous = store.currentVoiceVideoServer();
        const QString next = store.getNextVoiceVideoServer();
        QVERIFY(next != previous);
        seen.insert(next);
    }
    QCOMPARE(seen.size(), 3);
    // Both entries are equal, so no server differs from the current one; a search that insisted on
    // a change would not end. The first result is not checked, as the current server may still be
    // from the old list.
    ZemvoSettings::setVoiceVideoServers(store, {"c", "c"});
    store.getNextVoiceVideoServer();
    QCOMPARE(store.getNextVoiceVideoServer(), QString("c"));
}

void TestZemvoSettings::updateFeedUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("url");
    const QString id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The feed address is the host, a fixed path and the id. The next row shows that a slash at
    // the end of the host is not doubled.
    QTest::newRow("host and id") << "https://updates.example" << id
                                 << "https://updates.example/v0.1/public/sparkle/apps/" + id;
    QTest::newRow("host with a slash") << "https://updates.example/" << id
                                       << "https://updates.example/v0.1/public/sparkle/apps/" + id;
    QTest::newRow("no id") << "https://updates.example" << QString() << QString();
    // The id becomes part of the path, so a text with ".." in it must give an empty address.
    QTest::newRow("id not a UUID") << "https://updates.example" << "../../etc/passwd-aaaaaaaaaaaaaaaaaaaa" << QString();
    // QUuid parses an id in braces without complaint, so parsing alone is not enough to refuse it.
    QTest::newRow("id in braces") << "https://updates.example" << "{" + id + "}" << QString();
    QTest::newRow("no host") << QString() << id << QString();
    // The host must name https itself; plain http and a missing scheme both give an empty address.
    QTest::newRow("plain http host") << "http://updates.example" << id << QString();
    QTest::newRow("host without a scheme") << "updates.example" << id << QString();
}

void TestZemvoSettings::updateFeedUrl()
{
    QFETCH(QString, host);
    QFETCH(QString, id);
    QTemporaryDir dir;
    ZemvoSettings store(dir.path());
    store.setValue("updateFeedHost", host);
    store.setValue("updateFeedId", id);
    // QTEST compares the result with the "url" column of the current row.
    QTEST(ZemvoSettings::getUpdateFeedUrl(store), "url");
}

void TestZemvoSettings::downloadsKeepsUserChoice()
{
    QTemporaryDir dir;
    // The system folder is kept with a slash at its end, and the comparisons below include it.
    const QString system = QDir(m_home.filePath("Downloads")).absolutePath() + "/";
    {
        ZemvoSettings store(dir.path());
        ZemvoSettings::applyDefaults(store);
        QCOMPARE(ZemvoSettings::getDownloadsDir(store), system);
        QVERIFY(ZemvoSettings::getChangePwEnabled(store));
        // The store closes with a choice of the user's, so applyDefaults() on the reopened store
        // must leave an existing value alone.
        ZemvoSettings::setDownloadsDir(store, "/srv/shared/downloads");
    }
    ZemvoSettings restarted(dir.path());
    ZemvoSettings::applyDefaults(restarted);
    QCOMPARE(ZemvoSettings::getDownloadsDir(restarted), QString("/srv/shared/downloads"));
    // An empty path means going back to the system folder, which is then written to the store and
    // not just computed on reading.
    ZemvoSettings::setDownloadsDir(restarted, QString());
    QCOMPARE(ZemvoSettings::getDownloadsDir(restarted), system);
    QCOMPARE(restarted.value("downloads").toString(), system);

    // A home without a downloads folder: the home folder, never empty.
    QTemporaryDir bareHome;
    qputenv("HOME", bareHome.path().toUtf8());
    ZemvoSettings::setDownloadsDir(restarted, QString());
    QCOMPARE(ZemvoSettings::getDownloadsDir(restarted), bareHome.path());
    // The variable holds for the whole process and bareHome is deleted on return, so HOME goes
    // back to the shared folder for the tests that follow.
    qputenv("HOME", m_home.path().toUtf8());
}

void TestZemvoSettings::presenceFollowsNetwork()
{
    QTemporaryDir dir;
    ZemvoSettings store(dir.path());
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    // Presence needs both the network's permission and the user's setting. The setting counts as
    // on when unset: forbidden gives false, allowed gives true, and allowed but switched off by
    // the user gives false.
    QVERIFY(!ZemvoSettings::getPresence(store, &env));
    env.setPresenceAllowed(true);
    QVERIFY(ZemvoSettings::getPresence(store, &env));
    ZemvoSettings::setPresence(store, false);
    QVERIFY(!ZemvoSettings::getPresence(store, &env));
}

void TestZemvoSettings::initializeAutoLogin_data()
{
    QTest::addColumn<bool>("autologin");
    QTest::addColumn<QString>("ssoNetwork");
    QTest::addColumn<QJsonObject>("userSettings");
    QTest::addColumn<bool>("autologinAfter");
    QTest::addColumn<QString>("cachedPassword");
    QTest::addColumn<int>("cacheClears");
    QTest::newRow("auto login loads caches") << true << "" << QJsonObject() << true << "pw" << 0;
    // The stored key stays false, yet the password is loaded: a network id alone is enough to use
    // the cache.
    QTest::newRow("sso implies auto login") << false << "net-7" << QJsonObject() << false << "pw" << 0;
    QTest::newRow("no auto login clears cache") << false << "" << QJsonObject() << false << "" << 1;
    // Here the stored key itself is set to false and nothing is loaded, but the cache is not
    // cleared, unlike in the row before.
    QTest::newRow("two-factor turns it off") << true << "" << QJsonObject{{"enabled2FA", true}} << false << "" << 0;
    QTest::newRow("reauthentication turns it off")
        << true << "" << QJsonObject{{"alwaysReauthenticate", true}} << false << "" << 0;
}

void TestZemvoSettings::initializeAutoLogin()
{
    QFETCH(bool, autologin);
    QFETCH(QString, ssoNetwork);
    QFETCH(QJsonObject, userSettings);
    QFETCH(bool, autologinAfter);
    QFETCH(QString, cachedPassword);
    QFETCH(int, cacheClears);

    QTemporaryDir dir;
    ZemvoSettings store(dir.path());
    ZemvoSettings::setAutoLogin(store, autologin);
    ZemvoSettings::setSsoNetworkId(store, ssoNetwork);
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    // Has to come before initialize(), which decides by the rules the environment holds at that
    // moment.
    env.applyUserSettings(userSettings, false);
    int clears = 0;
    // The cache is three functions: read the password, read the database key, clear both. The last
    // one counts its calls, so a row can tell a cleared cache from one that was merely not read.
    ZemvoSettings::CredentialCache cache{[] { return QString("pw"); }, [] { return QString("dbkey"); },
                                         [&clears] { ++clears; }};
    ZemvoSettings::initialize(store, true, &env, cache);
    // Reads the raw key, so the network id row can show that the key stays false although the
    // caches are used.
    QCOMPARE(store.value("autologin", false).toBool(), autologinAfter);
    const auto text = [](const zemvo::SecretString &secret) {
        // The length is passed along, so the conversion does not depend on a terminating zero.
        return QString::fromUtf8(secret.data(), int(secret.size()));
    };
    QCOMPARE(text(store.cachedPassword()), cachedPassword);
    // The two secrets go together: either both are loaded or neither is.
    QCOMPARE(text(store.cachedDatabaseKey()), cachedPassword.isEmpty() ? QString() : QString("dbkey"));
    QCOMPARE(clears, cacheClears);
    QCOMPARE(ZemvoSettings::getRememberPassword(store), ZemvoSettings::isAutoLoginEnabled(store));
}

void TestZemvoSettings::reauthenticationTurnsAutoLoginOff()
{
    QTemporaryDir dir;
    ZemvoSettings store(dir.path());
    ZemvoSettings::setAutoLogin(store, true);
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    // Runs first, as the checks below expect the store to follow later changes of the environment.
    // With no rule set yet, auto login stays on.
    ZemvoSettings::initialize(store, false, &env, {});
    QVERIFY(ZemvoSettings::isAutoLoginEnabled(store));

    // Announced on the GUI thread: handled at once.
    env.setAlwaysReauthenticate(true);
    QVERIFY(!ZemvoSettings::isAutoLoginEnabled(store));

    // Announced by a worker: handled on the store's own thread.
    ZemvoSettings::setAutoLogin(store, true);
    // Back to false, so that the worker's true is a change again.
    env.setAlwaysReauthenticate(false);
    std::thread worker([&env] { env.applyUserSettings(QJsonObject{{"alwaysReauthenticate", true}}, false); });
    worker.join();
    // The worker is done, but its announcement still waits in this thread's event queue, so the
    // value is unchanged. QTRY_VERIFY runs the event loop, which delivers it.
    QVERIFY(ZemvoSettings::isAutoLoginEnabled(store));
    QTRY_VERIFY(!ZemvoSettings::isAutoLoginEnabled(store));
}

// Creates a QCoreApplication without a GUI, which the delivery of queued calls to this thread
// depends on.
QTEST_GUILESS_MAIN(TestZemvoSettings)
#include "tst_ZemvoSettings.moc"
