// A registration built on the client's own crypto library: a device record,
// a generated identity with its first fallback key, the key cache and a
// keyed store whose account row the core library's session opens. A
// network that wants the password at every sign-in gets no key cache.
#include "SessionTestAccount.h"

#include "EnvironmentMgr.h"
#include "KeyPairRecord.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoKeyCache.h"
#include "ZemvoKeyPair.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRegistrationContext.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString sqlcipherCount(const QString &key, const QString &table)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), ZemvoDBAdapter::databaseFilePath()});
    p.write(QStringLiteral("PRAGMA key = \"x'%1'\";\nSELECT count(*) FROM %2;\n").arg(key, table).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class tst_ZemvoRegistrationContext : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void nothingWithoutDeviceRecord();
    void localAccountOpensInCoreSession_data();
    void localAccountOpensInCoreSession();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<EnvironmentMgr> m_environment;
};

void tst_ZemvoRegistrationContext::initTestCase()
{
    QVERIFY(m_dir.isValid());
    SessionTest::useDataDirectory(m_dir.path() + "/start");
    m_environment = std::make_unique<EnvironmentMgr>(ZemvoEditionEnterprise, false);
}

void tst_ZemvoRegistrationContext::nothingWithoutDeviceRecord()
{
    ZemvoRegistrationContext registration(QStringLiteral("sso.user@example.org"), QString());
    QVERIFY(!registration.generateKeys(true));
    QVERIFY(!registration.generation);
    QVERIFY(!registration.fallbackKeyPair);
    QVERIFY(registration.writeKeyCacheFiles().empty());
}

void tst_ZemvoRegistrationContext::localAccountOpensInCoreSession_data()
{
    QTest::addColumn<bool>("alwaysReauthenticate");
    QTest::newRow("key cache") << false;
    QTest::newRow("password at every sign-in") << true;
}

void tst_ZemvoRegistrationContext::localAccountOpensInCoreSession()
{
    QFETCH(bool, alwaysReauthenticate);
    const QString directory = m_dir.path() + (alwaysReauthenticate ? "/always" : "/cached");
    QDir().mkpath(directory);
    setupDataDirectories(directory);
    m_environment->setAlwaysReauthenticate(alwaysReauthenticate);
    const QString device = ZemvoAppContext::getDeviceIdentifier();

    ZemvoRegistrationContext registration(QStringLiteral("sso.user@example.org"), QStringLiteral("company"));
    QVERIFY(registration.createDeviceRecord(device, QByteArray()));
    QVERIFY(registration.generateKeys(true));
    QCOMPARE(registration.fallbackKeyPair->identifier, 100000);
    QCOMPARE(registration.refreshKey.size(), 33);
    QCOMPARE(registration.nodeIdentifierHex().size(), 64);
    QVERIFY(!registration.nodeSignature.isEmpty());
    // The flow keeps the device salt for later sign-ins.
    QFile salt(getDataFilePath("ds.zmv"));
    QVERIFY(salt.open(QIODevice::WriteOnly));
    QCOMPARE(salt.write(registration.deviceSalt()), qint64(64));
    salt.close();

    QVERIFY(registration.createLocalAccount(nullptr));
    auto *account = new ZemvoCore::ZemvoAccount(1);
    QVERIFY(!account->appID.isEmpty());
    ZemvoDBObject::deferredDelete(account);
    QCOMPARE(ZemvoCore::ZemvoKeyPair::maxKeyPairIdentifier(), 100000);
    const QList<ZemvoCore::ZemvoKeyPair *> pairs = ZemvoCore::ZemvoKeyPair::getKeyPairsWithID(100000);
    QCOMPARE(pairs.size(), 1);
    QVERIFY(pairs.first()->dnd);
    for (ZemvoCore::ZemvoKeyPair *pair : pairs)
        ZemvoDBObject::deferredDelete(pair);
    ZemvoDBAdapter::closeDatabase();
    QCOMPARE(QFile::exists(getDataFilePath("skc.zmv")), !alwaysReauthenticate);
    QCOMPARE(QFile::exists(getDataFilePath("skd.zmv")), !alwaysReauthenticate);
    if (alwaysReauthenticate)
        return;
    const zemvo::SecretString key = ZemvoCore::ZemvoKeyCache::databaseKeyFromCachedKeys();
    QCOMPARE(sqlcipherCount(SessionTest::text(key), "Zemvo_Account"), QStringLiteral("1"));
    QCOMPARE(sqlcipherCount(SessionTest::text(key), "Zemvo_KeyPair"), QStringLiteral("1"));

    // A later start opens the store from the cache and the core library
    // rebuilds the account's keys from the row: every sealed value opens.
    QVERIFY(ZemvoDBAdapter::initializeDB(key, nullptr));
    auto session = ZemvoCore::ZemvoSession::login(new ZemvoCore::ZemvoAccount(1), QString(), device, 5980401);
    QVERIFY(session);
    QCOMPARE(session->status(), 1);
    QCOMPARE(session->userName(), QStringLiteral("sso.user@example.org"));
    QCOMPARE(session->appID(), registration.nodeIdentifierHex());
    // The refresh key is sealed at its column, like the root keys; one
    // stored unsealed by an older version is sealed at the next opening.
    const ZemvoSealSite refreshSite = ZemvoSealSite::account(ZemvoDBNames::Account::refreshKey);
    QCOMPARE(ZemvoSessionSeal::openBytes(refreshSite, session->account()->refreshKey), registration.refreshKey);
    session->account()->refreshKey = registration.refreshKey;
    session->account()->setModified(true);
    session->account()->Save();
    ZemvoCore::ZemvoSession::closeSession(true);
    session = ZemvoCore::ZemvoSession::login(new ZemvoCore::ZemvoAccount(1), QString(), device, 5980401);
    QCOMPARE(session->status(), 1);
    auto *reread = new ZemvoCore::ZemvoAccount(1);
    QVERIFY(reread->refreshKey != registration.refreshKey);
    QCOMPARE(ZemvoSessionSeal::openBytes(refreshSite, reread->refreshKey), registration.refreshKey);
    ZemvoDBObject::deferredDelete(reread);
    ZemvoCore::ZemvoSession::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
}

QTEST_GUILESS_MAIN(tst_ZemvoRegistrationContext)
#include "tst_ZemvoRegistrationContext.moc"
