// Ed25519 release signatures made by the openssl command line, checked the
// way the updater checks them: one signature binds the version to the
// package.
#include "PackageSignature.h"
#include "UpdateFeedServer.h"

#include <QTest>

using updatetest::UpdateFeedServer;

// One feed server lives as long as the test object, so the rows share its keys and the signatures
// made with them.
class TestPackageSignature : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void verify_data();
    void verify();

private:
    UpdateFeedServer m_feed;
};

void TestPackageSignature::initTestCase()
{
    // Qt Test runs this before verify_data, which needs the keys. If it fails, the remaining tests
    // are not run.
    QString why;
    QVERIFY2(m_feed.start(&why), qPrintable(why));
}

void TestPackageSignature::verify_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("why");

    const QByteArray package = QByteArray("installer bytes ").repeated(1000);
    const QString version = "5.98.5 002";
    const QString signature = m_feed.signRelease(version, package);
    const QString key = m_feed.publicKey();
    QByteArray tampered = package;
    // Flips the lowest bit of one byte and keeps the size. The text repeats every 16 bytes and 500
    // % 16 is 4, so an "a" becomes a backquote.
    tampered[500] = char(tampered[500] ^ 1);
    // The rows hold the exact reason texts, so rewording a message in the verifier means changing
    // it here too.
    const QString mismatch = "the signature does not match this version and package under the signing key";
    QTest::newRow("signed by the key") << version << package << signature << key << QString();
    QTest::newRow("one bit changed") << version << tampered << signature << key << mismatch;
    // A genuinely signed old package offered as a newer release.
    QTest::newRow("old package under a newer version")
        << "99.0.0" << package << m_feed.signRelease("5.97.0 009", package) << key << mismatch;
    // The key and package are right, but the signed bytes lack the version and line feed, so the
    // signature must not match.
    QTest::newRow("signature over the package alone") << version << package << m_feed.sign(package) << key
                                                      << mismatch;
    // A line feed inside the version would blur where the version ends and the package begins in
    // the signed bytes, so it is refused with a reason of its own.
    QTest::newRow("version of two lines") << "5.98.5 002\nx" << package << signature << key
                                          << "the release's version is not one line of text";
    QTest::newRow("no version") << QString() << package << signature << key
                                << "the release's version is not one line of text";
    QTest::newRow("another key") << version << package << signature << m_feed.otherPublicKey() << mismatch;
    QTest::newRow("no signature") << version << package << QString() << key << "the package carries no signature";
    // 40 Base64 characters still decode, but to 30 bytes instead of the 64 of an Ed25519
    // signature.
    QTest::newRow("signature cut short") << version << package << signature.left(40) << key
                                         << "the package's signature is not a Base64 Ed25519 signature";
    QTest::newRow("no key") << version << package << signature << QString() << "no signing key is configured";
    QTest::newRow("key not Base64") << version << package << signature << "not a key!"
                                    << "the configured signing key is not a Base64 Ed25519 public key";
    // Valid Base64 of 31 bytes, one short of an Ed25519 public key, so it is the size check that
    // refuses it.
    QTest::newRow("key of the wrong size") << version << package << signature
                                           << QString::fromLatin1(QByteArray(31, 'k').toBase64())
                                           << "the configured signing key is not a Base64 Ed25519 public key";
}

void TestPackageSignature::verify()
{
    QFETCH(QString, version);
    QFETCH(QByteArray, package);
    QFETCH(QString, signature);
    QFETCH(QString, key);
    QFETCH(QString, why);
    // The signing helper returns an empty string when openssl fails. This stops such a row here,
    // with only the row about a missing signature allowed to have none.
    QVERIFY(!signature.isEmpty() || why == "the package carries no signature");
    QString reason;
    // An empty expected reason stands for success, so one column gives both the result and the
    // message; a successful check must leave the reason empty.
    QCOMPARE(PackageSignature::verify(version, package, signature, key, &reason), why.isEmpty());
    QCOMPARE(reason, why);
}

QTEST_GUILESS_MAIN(TestPackageSignature)
#include "tst_PackageSignature.moc"
