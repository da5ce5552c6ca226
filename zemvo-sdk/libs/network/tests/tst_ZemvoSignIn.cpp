// Registration and sign-in through the task service against a real test
// server over TLS, with a real SQLCipher store in a fresh data directory:
// a new user registers (salt, check, user) and the store holds the account
// row and the first key pair as Debian's sqlcipher reads it; the user
// signs in with the password, then from the key cache; a wrong password,
// a relogin (also after a reboot) and a damaged answer.
#include "NetworkTestServer.h"
#include "TaskServiceFixture.h"

#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoKeyCache.h"
#include "ZemvoLoginContext.h"
#include "ZemvoRegisterUserContext.h"
#include "ZemvoSession.h"
#include "ZemvoTaskService.h"

#include <zemvocore/ZemvoCore.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

using nettest::waitForCount;

namespace {

const QString kUser = QStringLiteral("rosa@example.org");
const QString kPassword = QStringLiteral("a long pass phrase");
constexpr int kWait = 60000;

QString sqlcipher(const QString &file, const QString &key, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file});
    p.write(QStringLiteral("PRAGMA key = \"x'%1'\";\n%2\n").arg(key, sql).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

} // namespace

class TestZemvoSignIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { signOut(); }
    void registersIntoEmptyDataDirectory();
    void signsInWithPasswordThenFromKeyCache();
    void reloginAndReloginAfterReboot();
    void wrongPasswordLeavesStoreUntouched();
    void damagedRegistrationAnswerLeavesNothing();

private:
    ZemvoRegisterUserContext *registration(const QString &user, const QString &password);
    // Runs a context to its one completion; false when it did not complete
    // exactly once.
    template <class Context>
    bool run(Context *context);
    void signOut();

    QTemporaryDir m_data;
    nettest::TaskServiceFixture m_net;
};

void TestZemvoSignIn::initTestCase()
{
    QVERIFY(m_data.isValid());
    auto options = nettest::TaskServiceOptions::forSignIn(m_data.path());
    QString why;
    QVERIFY2(m_net.start(&why, options), qPrintable(why));
}

void TestZemvoSignIn::cleanupTestCase()
{
    signOut();
    m_net.stop();
    ZemvoLoginContext::setBootTimeSource(nullptr);
}

ZemvoRegisterUserContext *TestZemvoSignIn::registration(const QString &user, const QString &password)
{
    const ZemvoCore::RegistrationIdentity identity{user, QStringLiteral("UNUSED"), QString()};
    return new ZemvoRegisterUserContext(user, password, QString(), ZemvoAppContext::getDeviceIdentifier(),
                                        QStringLiteral("Test desktop"), true, false, false, false, identity, false, 0,
                                        false, QString());
}

template <class Context>
bool TestZemvoSignIn::run(Context *context)
{
    return nettest::runOnce(*m_net.service, *context, kWait);
}

void TestZemvoSignIn::signOut()
{
    nettest::signOutAndCloseStore();
}

void TestZemvoSignIn::registersIntoEmptyDataDirectory()
{
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    auto *context = registration(kUser, kPassword);
    QVERIFY(run(context));
    QCOMPARE(context->apiStatus, 0);
    QCOMPARE(context->result, 1);
    context->deleteLater();
    signOut();
    QVERIFY(ZemvoDBAdapter::dbFileExists());
    QCOMPARE(QFile(getDataFilePath("ds.zmv")).permissions() & 0x0077, QFileDevice::Permissions());
    const zemvo::SecretString secretKey = ZemvoDBAdapter::loadDBKey(kPassword, ZemvoAppContext::getDeviceIdentifier(), 0);
    const QString key = QString::fromStdString(std::string(secretKey.begin(), secretKey.end()));
    QCOMPARE(key.size(), 64);
    const QString counts = sqlcipher(ZemvoDBAdapter::databaseFilePath(), key,
                                     "SELECT count(*) FROM Zemvo_Account; SELECT count(*) FROM Zemvo_KeyPair;");
    QCOMPARE(counts, QStringLiteral("1\n1"));
    // Another key does not open it.
    QVERIFY(sqlcipher(ZemvoDBAdapter::databaseFilePath(), QString(64, 'a'), "SELECT count(*) FROM Zemvo_Account;")
                .contains("not a database"));
}

void TestZemvoSignIn::signsInWithPasswordThenFromKeyCache()
{
    ZemvoCore::ZemvoKeyCache::removeCachedKeyFiles();
    auto *login = new ZemvoLoginContext(kUser, kPassword, QString(), 5980401);
    QVERIFY(run(login));
    QCOMPARE(login->apiStatus, 0);
    QCOMPARE(login->result, 1);
    QCOMPARE(login->fileApiVersion, 1);
    QCOMPARE(login->s3Locale, -1);
    QVERIFY(ZemvoCore::ZemvoSession::activeSession());
    login->deleteLater();
    signOut();
    QVERIFY(QFile::exists(getDataFilePath("skc.zmv")));

    auto *cached = new ZemvoLoginContext(kUser, QString(), QString(), 5980401);
    QVERIFY(run(cached));
    QCOMPARE(cached->apiStatus, 0);
    QCOMPARE(cached->result, 1);
    cached->deleteLater();
    signOut();
}

void TestZemvoSignIn::reloginAndReloginAfterReboot()
{
    const qint64 boot = ZemvoLoginContext::systemBootTime();
    auto *login = new ZemvoLoginContext(kUser, kPassword, QString(), 5980401);
    QVERIFY(run(login));
    QCOMPARE(login->apiStatus, 0);
    login->deleteLater();

    // A relogin that finds another boot time goes out as a full login,
    // which stores the new boot time: each shift is from the sign-in.
    struct Case {
        qint64 bootShift;
        bool staysRelogin;
        bool sameBoot;
    };
    for (const Case &c : {Case{0, true, true}, Case{3, false, false}, Case{5, false, true}}) {
        ZemvoLoginContext::setBootTimeSource([boot, c] { return boot + c.bootShift; });
        auto *relogin = new ZemvoLoginContext();
        QVERIFY(run(relogin));
        QCOMPARE(relogin->apiStatus, 0);
        QCOMPARE(relogin->result, 1);
        QCOMPARE(relogin->isRelogin, c.staysRelogin);
        QCOMPARE(relogin->sameBootSession, c.sameBoot);
        relogin->deleteLater();
    }
    ZemvoLoginContext::setBootTimeSource(nullptr);
    signOut();

    auto *orphan = new ZemvoLoginContext();
    QVERIFY(run(orphan));
    QCOMPARE(orphan->result, -1);
    QCOMPARE(orphan->resultText, QStringLiteral("Invalid session for relogin."));
    orphan->deleteLater();
}

void TestZemvoSignIn::wrongPasswordLeavesStoreUntouched()
{
    ZemvoCore::ZemvoKeyCache::removeCachedKeyFiles();
    const QByteArray before = fileHash(ZemvoDBAdapter::databaseFilePath());
    const QByteArray keyFile = fileHash(ZemvoDBAdapter::keyFilePath());
    auto *login = new ZemvoLoginContext(kUser, QStringLiteral("not the pass phrase"), QString(), 5980401);
    QVERIFY(run(login));
    QCOMPARE(login->apiStatus, -1);
    QCOMPARE(login->resultText, QStringLiteral("Invalid password"));
    QVERIFY(login->attemptsLeft >= 0);
    QVERIFY(!ZemvoCore::ZemvoSession::activeSession());
    login->deleteLater();
    signOut();
    QCOMPARE(fileHash(ZemvoDBAdapter::databaseFilePath()), before);
    QCOMPARE(fileHash(ZemvoDBAdapter::keyFilePath()), keyFile);
}

void TestZemvoSignIn::damagedRegistrationAnswerLeavesNothing()
{
    // A second installation in its own data directory.
    QTemporaryDir other;
    setupDataDirectories(other.path());
    const auto restore = qScopeGuard([this] { setupDataDirectories(m_data.path() + "/data"); });
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    QVERIFY(m_net.server->script({{"path", "/registerUser.php"}, {"body", "AAAAdGFtcGVyZWQgYW5zd2Vy"}}));
    auto *context = registration(QStringLiteral("tomas@example.org"), kPassword);
    QVERIFY(run(context));
    QVERIFY(context->apiStatus != 0);
    QVERIFY(!context->resultText.isEmpty());
    context->deleteLater();
    signOut();
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    QVERIFY(!QFile::exists(ZemvoDBAdapter::keyFilePath()));
    QVERIFY(!QFile::exists(getDataFilePath("ds.zmv")));
}

QTEST_GUILESS_MAIN(TestZemvoSignIn)
#include "tst_ZemvoSignIn.moc"
