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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Counts a table's rows through the sqlcipher command line tool, independently of the library's
// own adapter. The x'...' form passes the key as raw hex, so no passphrase derivation takes place.
// The tool must be on the path; if it cannot start or open the file, the returned text is not the
// expected count and the caller's comparison fails.
QString sqlcipherCount(const QString &key, const QString &table)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), ZemvoDBAdapter::databaseFilePath()});
    p.write(QStringLiteral("PRAGMA key = \"x'%1'\";\nSELECT count(*) FROM %2;\n").arg(key, table).toUtf8());
    // End of input makes the shell exit; without it the wait below would run to its 30 seconds.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// Takes a registration from device record to keys to a local account, then reopens the resulting
// store through a core session, and separately checks the mode and content of the small files
// written beside it. The environment object is shared by the cases, while the data directory is
// switched for each row, so files from one row cannot satisfy or spoil the next.
class tst_ZemvoRegistrationContext : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void nothingWithoutDeviceRecord();
    void localAccountOpensInCoreSession_data();
    void localAccountOpensInCoreSession();
    void cacheFilesArePrivateFromTheirFirstByte_data();
    void cacheFilesArePrivateFromTheirFirstByte();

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

// Key generation depends on createDeviceRecord having run. Without it generateKeys returns false,
// leaves both the generation and the fallback pair null, and there are no cache files to write.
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

// Both rows build the account and check its stored rows; only the key cache row goes on to reopen
// the store.
void tst_ZemvoRegistrationContext::localAccountOpensInCoreSession()
{
    QFETCH(bool, alwaysReauthenticate);
    // With a shared directory, the cache files left by the first row would break the second row's
    // check that none exist.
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
    // 64 hex digits stand for a 32-byte identifier.
    QCOMPARE(registration.nodeIdentifierHex().size(), 64);
    QVERIFY(!registration.nodeSignature.isEmpty());
    // The flow keeps the device salt for later sign-ins.
    QFile salt(getDataFilePath("ds.zmv"));
    QVERIFY(salt.open(QIODevice::WriteOnly));
    QCOMPARE(salt.write(registration.deviceSalt()), qint64(64));
    // Closing flushes QFile's buffer, so the whole salt is in the file before the later steps run.
    salt.close();

    QVERIFY(registration.createLocalAccount(nullptr));
    // Loaded afresh from row 1, so a filled appID shows that the account row was really written.
    auto *account = new ZemvoCore::ZemvoAccount(1);
    QVERIFY(!account->appID.isEmpty());
    ZemvoDBObject::deferredDelete(account);
    // The same number the generated fallback pair carried, now read back from the store.
    QCOMPARE(ZemvoCore::ZemvoKeyPair::maxKeyPairIdentifier(), 100000);
    const QList<ZemvoCore::ZemvoKeyPair *> pairs = ZemvoCore::ZemvoKeyPair::getKeyPairsWithID(100000);
    QCOMPARE(pairs.size(), 1);
    QVERIFY(pairs.first()->dnd);
    for (ZemvoCore::ZemvoKeyPair *pair : pairs)
        ZemvoDBObject::deferredDelete(pair);
    // The store is closed before another process reads it and before initializeDB opens it again
    // further down.
    ZemvoDBAdapter::closeDatabase();
    QCOMPARE(QFile::exists(getDataFilePath("skc.zmv")), !alwaysReauthenticate);
    QCOMPARE(QFile::exists(getDataFilePath("skd.zmv")), !alwaysReauthenticate);
    // Without cache files there is no cached database key, so the rest cannot run for this row.
    if (alwaysReauthenticate)
        return;
    const zemvo::SecretString key = ZemvoCore::ZemvoKeyCache::databaseKeyFromCachedKeys();
    // A count of 1 also proves the cached key right, since a wrong key could not read the table.
    QCOMPARE(sqlcipherCount(SessionTest::text(key), "Zemvo_Account"), QStringLiteral("1"));
    QCOMPARE(sqlcipherCount(SessionTest::text(key), "Zemvo_KeyPair"), QStringLiteral("1"));

    // A later start opens the store from the cache and the core library
    // rebuilds the account's keys from the row: every sealed value opens.
    QVERIFY(ZemvoDBAdapter::initializeDB(key, nullptr));
    // The password is empty, so this sign-in has to succeed without one.
    auto session = ZemvoCore::ZemvoSession::login(new ZemvoCore::ZemvoAccount(1), QString(), device, 5980401);
    QVERIFY(session);
    QCOMPARE(session->status(), 1);
    QCOMPARE(session->userName(), QStringLiteral("sso.user@example.org"));
    QCOMPARE(session->appID(), registration.nodeIdentifierHex());
    // The refresh key is sealed at its column, like the root keys; one
    // stored unsealed by an older version is sealed at the next opening.
    const ZemvoSealSite refreshSite = ZemvoSealSite::account(ZemvoDBNames::Account::refreshKey);
    QCOMPARE(ZemvoSessionSeal::openBytes(refreshSite, session->account()->refreshKey), registration.refreshKey);
    // Puts the plain key into the row to imitate the older form. It must be saved before the
    // session closes, because the next login reads the row again.
    session->account()->refreshKey = registration.refreshKey;
    session->account()->setModified(true);
    session->account()->Save();
    ZemvoCore::ZemvoSession::closeSession(true);
    session = ZemvoCore::ZemvoSession::login(new ZemvoCore::ZemvoAccount(1), QString(), device, 5980401);
    QCOMPARE(session->status(), 1);
    // A separate read of the row checks what was stored, not what the session holds in memory: the
    // bytes must differ from the plain key yet open to it.
    auto *reread = new ZemvoCore::ZemvoAccount(1);
    QVERIFY(reread->refreshKey != registration.refreshKey);
    QCOMPARE(ZemvoSessionSeal::openBytes(refreshSite, reread->refreshKey), registration.refreshKey);
    ZemvoDBObject::deferredDelete(reread);
    ZemvoCore::ZemvoSession::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
}

void tst_ZemvoRegistrationContext::cacheFilesArePrivateFromTheirFirstByte_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existsBefore");
    QTest::addColumn<QByteArray>("bytes");
    // 4 + 5000 + 1 = 5005 bytes, with a zero byte at each end, so a writer that treated them as
    // text would cut them short.
    const QByteArray binary = QByteArray::fromHex("00ff10e0") + QByteArray(5000, '\x5a') + QByteArray(1, '\0');
    QTest::newRow("key cache, new file") << QStringLiteral("skc.zmv") << false << binary;
    QTest::newRow("key cache, replaced wide file") << QStringLiteral("skd.zmv") << true << binary;
    QTest::newRow("database-key cache, empty") << QStringLiteral("dkc.zmv") << false << QByteArray();
    QTest::newRow("device salt, new file") << QStringLiteral("ds.zmv") << false << QByteArray(64, '\x07');
    QTest::newRow("device salt, replaced wide file") << QStringLiteral("ds.zmv") << true << QByteArray(64, '\x09');
}

// Under a creation mask that would leave a new file readable by everyone,
// each writer still makes its file 0600 (the open's own mode, nothing
// widened and narrowed), replaces an existing one whole, and the bytes
// read back unchanged.
void tst_ZemvoRegistrationContext::cacheFilesArePrivateFromTheirFirstByte()
{
    QFETCH(QString, name);
    QFETCH(bool, existsBefore);
    QFETCH(QByteArray, bytes);
    // The suffix keeps the two ds.zmv rows apart; otherwise the new file row and the replaced one
    // would share a directory.
    const QString directory = m_dir.path() + "/private-" + name + (existsBefore ? "-replaced" : "-new");
    QDir().mkpath(directory);
    setupDataDirectories(directory);
    const QString path = getDataFilePath(name);
    const QByteArray encoded = QFile::encodeName(path);
    if (existsBefore) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older, longer content that must not survive in part");
        old.close();
        // chmod sets the mode regardless of the creation mask, so the old file is certain to be
        // wide open before it is replaced.
        QVERIFY(::chmod(encoded.constData(), 0666) == 0);
    }
    // With mask 0 a file created with mode 0666 stays 0666, so a result of 0600 can come only from
    // the writer. The mask belongs to the whole process, and the guard restores it even when a
    // failed check returns early.
    const mode_t previous = ::umask(0);
    const auto restore = qScopeGuard([previous] { ::umask(previous); });
    // The salt has its own writer and the other names go through the key cache's; both must meet
    // the same checks.
    const bool written = name == QLatin1String("ds.zmv") ? ZemvoRegistrationContext::writeDeviceSaltFile(bytes)
                                                         : ZemvoCore::ZemvoKeyCache::writeFile(name, bytes);
    QVERIFY(written);
    struct stat st {};
    // lstat does not follow links, so a symbolic link at the path would fail the regular file
    // check.
    QVERIFY(::lstat(encoded.constData(), &st) == 0);
    QVERIFY(S_ISREG(st.st_mode));
    // The mask 07777 drops the file type bits but keeps set-id and sticky bits, so those must be
    // clear as well.
    QCOMPARE(int(st.st_mode & 07777), 0600);
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), bytes);
    // Nothing of the write is left beside the file.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({name + "*"}, QDir::Files), QStringList{name});
}

QTEST_GUILESS_MAIN(tst_ZemvoRegistrationContext)
#include "tst_ZemvoRegistrationContext.moc"
