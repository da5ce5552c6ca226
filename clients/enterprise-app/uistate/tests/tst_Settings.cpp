// The preferences over a real settings store and preferences file in a
// private data directory: automatic login and the cached password, the
// open-access proxy against TCP calling, values the network's
// configuration governs, the rail width and the fall-backs without a store.
#include "Settings.h"

#include "EnvironmentMgr.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoLogger.h"
#include "ZemvoSettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cachedPasswordNeverReachesTheInterface();
    void autoLoginRefusedUnderTwoFactorOrReauthentication_data();
    void autoLoginRefusedUnderTwoFactorOrReauthentication();
    void proxyAndTcpCallingExcludeEachOther();
    void mapsOnlyWhenTheNetworkAllowsThem();
    void autoUnlockDefaultsByEdition();
    void leftSideWidthFromFile_data();
    void leftSideWidthFromFile();
    void lastMessagePreviewOnlyTurnsOn();
    void forcedLoggingIgnoresTheSwitch();
    void withoutStoreValuesFallBack();

private:
    QString preferencesPath() const { return getDataFilePath(QStringLiteral("preferences")); }
    // Reads the preferences file through its own QSettings instead of through Settings, so a test
    // sees what was really stored. An absent key gives an invalid QVariant.
    QVariant preference(const QString &key) const
    {
        return QSettings(preferencesPath(), QSettings::IniFormat).value(key);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<EnvironmentMgr> m_environment;
    // Settings is built on a raw pointer to this store, so the store has to outlive it. Declared
    // in this order, the members are also destroyed with Settings first.
    std::unique_ptr<ZemvoSettings> m_store;
    std::unique_ptr<Settings> m_settings;
};

void TestSettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Must run before init(), which already asks for file paths inside this directory.
    setupDataDirectories(m_dir.path() + "/data");
}

void TestSettings::init()
{
    // All tests share one directory, so values left by the previous test, such as a stored rail
    // width, would show up in the next. The files go while no store or Settings object is alive.
    QFile::remove(preferencesPath());
    QFile::remove(getDataFilePath(QStringLiteral("settings")));
    m_environment = std::make_unique<EnvironmentMgr>(EnvironmentMgr::Enterprise, false);
    m_store = std::make_unique<ZemvoSettings>(m_dir.path() + "/data");
    m_settings = std::make_unique<Settings>(m_store.get());
}

void TestSettings::cleanup()
{
    m_settings.reset();
    m_store.reset();
    m_environment.reset();
}

// The store keeps the cached password for automatic login in memory; the
// login page gets an empty field and the sign-in uses the key cache.
void TestSettings::cachedPasswordNeverReachesTheInterface()
{
    // Automatic login is switched on before initialize() runs, as the cached password is only kept
    // for that case. The two lambdas take the place of the real key cache.
    ZemvoSettings::setAutoLogin(*m_store, true);
    ZemvoSettings::CredentialCache cache;
    cache.readCachedPassword = [] { return QStringLiteral("cached pass phrase"); };
    cache.readCachedDatabaseKey = [] { return QStringLiteral("cached key"); };
    ZemvoSettings::initialize(*m_store, true, m_environment.get(), cache);
    QCOMPARE(m_store->cachedPassword(), zemvo::SecretString("cached pass phrase"));
    ZemvoSettings::setLastSuccessfulUser(*m_store, QStringLiteral("ana@example.org"));

    QString fromQml;
    // Called by name through the meta-object, as QML would. The result must be empty although the
    // store holds the pass phrase at this moment.
    QVERIFY(QMetaObject::invokeMethod(m_settings.get(), "getPassword", Q_RETURN_ARG(QString, fromQml)));
    QCOMPARE(fromQml, QString());
    QCOMPARE(m_settings->getLastLoggedInUser(), QStringLiteral("ana@example.org"));
    QVERIFY(m_settings->isAutoLoginEnabled());
}

void TestSettings::autoLoginRefusedUnderTwoFactorOrReauthentication_data()
{
    QTest::addColumn<bool>("twoFactor");
    QTest::addColumn<bool>("reauthenticate");
    QTest::addColumn<QString>("errMsg2");
    QTest::newRow("both") << true << true << "2FA and reauthentication are set";
    QTest::newRow("two-factor") << true << false << "2FA is set";
    QTest::newRow("reauthentication") << false << true << "Reauthentication is set";
    QTest::newRow("neither: allowed") << false << false << "";
}

void TestSettings::autoLoginRefusedUnderTwoFactorOrReauthentication()
{
    QFETCH(bool, twoFactor);
    QFETCH(bool, reauthenticate);
    QFETCH(QString, errMsg2);
    m_environment->set2FAActive(twoFactor, false);
    m_environment->setAlwaysReauthenticate(reauthenticate);
    QSignalSpy changed(m_settings.get(), &Settings::isAutoLoginEnabledChanged);
    m_settings->setAutoLoginEnabled(true);
    QCOMPARE(changed.count(), 1);
    const bool refused = !errMsg2.isEmpty();
    // The first argument is true when the request was refused. The general text in the third is
    // sent even on success, so only the first and the fourth tell the cases apart: the
    // "two-factor" row gives true and "2FA is set", the last row false and an empty reason.
    QCOMPARE(changed.first().at(0).toBool(), refused);
    QCOMPARE(changed.first().at(1).toBool(), false);
    QCOMPARE(changed.first().at(2).toString(), QStringLiteral("Could not enable auto login."));
    QCOMPARE(changed.first().at(3).toString(), errMsg2);
    // A refusal must also leave the stored choice off; the default of false covers a key that was
    // never written.
    QCOMPARE(m_store->value("autologin", false).toBool(), !refused);
}

void TestSettings::proxyAndTcpCallingExcludeEachOther()
{
    QSignalSpy tcp(m_settings.get(), &Settings::isTcpCallingChanged);
    m_settings->setEnableZOAProxy(true);
    // With the proxy on, the request for TCP calling is dropped without a signal.
    m_settings->setTcpCalling(true);
    QVERIFY(!m_settings->isTcpCalling());
    QCOMPARE(tcp.count(), 0);

    // Even TCP calling forced by the network gives way to the proxy. Switching the proxy off lets
    // the forced value through (signal 1), and switching it on again hides it (signal 2), so both
    // signals come from the proxy's setter.
    m_environment->setForceTcpCall(true);
    m_settings->setEnableZOAProxy(false);
    QVERIFY(m_settings->isTcpCalling());
    QCOMPARE(tcp.count(), 1);
    m_settings->setEnableZOAProxy(true);
    QVERIFY(!m_settings->isTcpCalling());
    QCOMPARE(tcp.count(), 2);
}

void TestSettings::mapsOnlyWhenTheNetworkAllowsThem()
{
    QSignalSpy maps(m_settings.get(), &Settings::displayMapsChanged);
    m_environment->setLocationEnabled(true);
    m_environment->setLocationAllowMaps(false);
    QVERIFY(!m_settings->displayMaps());
    // While the network forbids maps, a write is ignored: no signal and no key in the store. That
    // is why maps read as on once they are allowed, as nothing has been stored against them.
    m_settings->setDisplayMaps(false);
    QCOMPARE(maps.count(), 0);
    QVERIFY(!m_store->contains("locationDisplayMaps"));

    m_environment->setLocationAllowMaps(true);
    QVERIFY(m_settings->displayMaps());
    m_settings->setDisplayMaps(false);
    QCOMPARE(maps.count(), 1);
    QVERIFY(!m_settings->displayMaps());
}

void TestSettings::autoUnlockDefaultsByEdition()
{
    QVERIFY(m_settings->isAutoUnlockMessages());
    // Settings was not given the environment, so replacing the object here is enough to change the
    // edition it sees. With nothing stored, the default is on for Enterprise and off for
    // Messenger.
    m_environment = std::make_unique<EnvironmentMgr>(EnvironmentMgr::Messenger, false);
    QVERIFY(!m_settings->isAutoUnlockMessages());
}

void TestSettings::leftSideWidthFromFile_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("width");
    // A width out of range falls back to the default of 320 and is not moved to the nearest bound:
    // 100 gives 320, not the minimum of 215.
    QTest::newRow("too wide") << QVariant(400) << 320;
    QTest::newRow("minimum") << QVariant(215) << 215;
    QTest::newRow("default") << QVariant(320) << 320;
    QTest::newRow("too narrow") << QVariant(100) << 320;
    QTest::newRow("not a number") << QVariant("wide") << 320;
    QTest::newRow("absent") << QVariant() << 320;
}

void TestSettings::leftSideWidthFromFile()
{
    QFETCH(QVariant, stored);
    QFETCH(int, width);
    // The "absent" row carries an invalid QVariant and writes nothing. In the other rows the
    // temporary QSettings saves the value when it is destroyed at the end of the statement.
    if (stored.isValid())
        QSettings(preferencesPath(), QSettings::IniFormat).setValue("leftSideWidth", stored);
    QCOMPARE(m_settings->leftSideWidth(), width);
    // Reading leaves the file as it was.
    QCOMPARE(preference("leftSideWidth"), stored.isValid() ? QVariant(stored.toString()) : QVariant());

    QSignalSpy changed(m_settings.get(), &Settings::leftSideWidthChanged);
    m_settings->setLeftSideWidth(250);
    m_settings->setLeftSideWidth(250);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(preference("leftSideWidth").toInt(), 250);
}

void TestSettings::lastMessagePreviewOnlyTurnsOn()
{
    QSignalSpy changed(m_settings.get(), &Settings::showLastMessageConvoPreviewChanged);
    // Switching off a preview that was never switched on is ignored: it sends no signal and writes
    // no key. The file itself may not exist yet, which the check below allows for.
    m_settings->setShowLastMessageConvoPreview(false);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QFile::exists(preferencesPath()) || !preference("showLastMessageConvoPreview").isValid());
    m_settings->setShowLastMessageConvoPreview(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(preference("showLastMessageConvoPreview").toBool(), true);
}

// Runs late: "-logging" stays forced for the rest of the process.
void TestSettings::forcedLoggingIgnoresTheSwitch()
{
    // Writable arrays, because argv holds pointers to non-const char and string literals cannot be
    // passed that way.
    char program[] = "zemvo";
    char logging[] = "-logging";
    char *argv[] = {program, logging};
    ZemvoLogger::parseCommandLine(2, argv);
    QVERIFY(m_settings->loggingEnabledForce());
    QSignalSpy changed(m_settings.get(), &Settings::onLoggingEnabledChanged);
    // The forced switch wins: the write sends no signal, leaves no key in the store and logging
    // still reads as on.
    m_settings->setLoggingEnabled(false);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m_store->contains("logging_enabled"));
    QVERIFY(m_settings->loggingEnabled());
}

void TestSettings::withoutStoreValuesFallBack()
{
    // Without a store the getters answer with fixed defaults, on for notifications and off for the
    // other three. The setters return without a signal, and a written value does not stick.
    Settings bare(nullptr);
    QVERIFY(bare.enableNotifications());
    QVERIFY(!bare.isAutoLoginEnabled());
    QVERIFY(!bare.messagesRightSide());
    QVERIFY(!bare.isPresenceEnabled());
    QSignalSpy changed(&bare, &Settings::isAutoLoginEnabledChanged);
    bare.setAutoLoginEnabled(true);
    bare.setEnableNotifications(false);
    QCOMPARE(changed.count(), 0);
    QVERIFY(bare.enableNotifications());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_Settings.moc"
