// Ed25519 package signatures made by the openssl command line, checked the
// way the updater checks them.
#include "PackageSignature.h"
#include "UpdateFeedServer.h"

#include <QTest>

using updatetest::UpdateFeedServer;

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
    QString why;
    QVERIFY2(m_feed.start(&why), qPrintable(why));
}

void TestPackageSignature::verify_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("why");

    const QByteArray package = QByteArray("installer bytes ").repeated(1000);
    const QString signature = m_feed.sign(package);
    QByteArray tampered = package;
    tampered[500] = char(tampered[500] ^ 1);
    QTest::newRow("signed by the key") << package << signature << m_feed.publicKey() << QString();
    QTest::newRow("one bit changed") << tampered << signature << m_feed.publicKey()
                                     << "the package's signature does not match the signing key";
    QTest::newRow("another key") << package << signature << m_feed.otherPublicKey()
                                 << "the package's signature does not match the signing key";
    QTest::newRow("no signature") << package << QString() << m_feed.publicKey() << "the package carries no signature";
    QTest::newRow("signature cut short") << package << signature.left(40) << m_feed.publicKey()
                                         << "the package's signature is not a Base64 Ed25519 signature";
    QTest::newRow("no key") << package << signature << QString() << "no signing key is configured";
    QTest::newRow("key not Base64") << package << signature << "not a key!"
                                    << "the configured signing key is not a Base64 Ed25519 public key";
    QTest::newRow("key of the wrong size") << package << signature << QString::fromLatin1(QByteArray(31, 'k').toBase64())
                                           << "the configured signing key is not a Base64 Ed25519 public key";
}

void TestPackageSignature::verify()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, signature);
    QFETCH(QString, key);
    QFETCH(QString, why);
    QVERIFY(!signature.isEmpty() || why == "the package carries no signature");
    QString reason;
    QCOMPARE(PackageSignature::verify(package, signature, key, &reason), why.isEmpty());
    QCOMPARE(reason, why);
}

QTEST_GUILESS_MAIN(TestPackageSignature)
#include "tst_PackageSignature.moc"
