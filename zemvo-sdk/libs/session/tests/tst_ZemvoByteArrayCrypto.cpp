// Byte-array helpers against Qt's own hashes as the independent side.
#include "ZemvoByteArrayCrypto.h"

#include <zemvocore/ZemvoCore.h>

#include <QCryptographicHash>
#include <QTemporaryFile>
#include <QtTest>

class tst_ZemvoByteArrayCrypto : public QObject
{
    Q_OBJECT
private slots:
    void cipherKeyRoundTripAndRefusals();
    void everyChangedByteIsRefused();
    void keysFromBytes_data();
    void keysFromBytes();
    void digests_data();
    void digests();
    void userIdHashRepeatsTheName();
    void saltedHashUsesTheSharedSalt();
    void fileDigests_data();
    void fileDigests();
};

void tst_ZemvoByteArrayCrypto::cipherKeyRoundTripAndRefusals()
{
    QByteArray key = generateCipherKey();
    QCOMPARE(key.size(), 33);
    QCOMPARE(key.at(0), '\0');
    QByteArray sealed = encryptWithCipherKey("plain bytes", key);
    QCOMPARE(sealed.size(), 29 + 11);
    QCOMPARE(decryptWithCipherKey(sealed, key), QByteArray("plain bytes"));
    QVERIFY(decryptWithCipherKey(sealed, generateCipherKey()).isEmpty());
    QVERIFY(encryptWithCipherKey(QByteArray(), key).isEmpty());
    // A counter-mode key is not taken for sealing.
    QByteArray ctrKey = key;
    ctrKey[0] = 1;
    QVERIFY(encryptWithCipherKey("plain", ctrKey).isEmpty());
    QVERIFY(decryptWithCipherKeyId(sealed, key, 1, true).isEmpty());
}

void tst_ZemvoByteArrayCrypto::everyChangedByteIsRefused()
{
    QByteArray key = generateCipherKey();
    QByteArray sealed = encryptWithCipherKey("the database key text", key);
    for (int i = 0; i < sealed.size(); ++i) {
        QByteArray altered = sealed;
        altered[i] = static_cast<char>(altered.at(i) ^ 0x40);
        QVERIFY2(decryptWithCipherKey(altered, key).isEmpty(), qPrintable(QString::number(i)));
    }
}

void tst_ZemvoByteArrayCrypto::keysFromBytes_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("made");
    QTest::newRow("31") << 31 << false;
    QTest::newRow("32") << 32 << true;
    QTest::newRow("33") << 33 << false;
}

void tst_ZemvoByteArrayCrypto::keysFromBytes()
{
    QFETCH(int, length);
    QFETCH(bool, made);
    QByteArray raw(length, '\x5a');
    QByteArray key = gcmKeyFromBytes(raw);
    QCOMPARE(!key.isEmpty(), made);
    if (made) {
        QCOMPARE(key, QByteArray(1, '\0') + raw);
        QCOMPARE(decryptWithCipherKey(encryptWithCipherKey("x", key), key), QByteArray("x"));
    }
}

void tst_ZemvoByteArrayCrypto::digests_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("expected");
    auto sha256 = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); };
    auto sha512 = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha512); };
    QTest::newRow("count 0") << QByteArray("d") << 0 << QByteArray() << 0 << QByteArray();
    QTest::newRow("empty data") << QByteArray() << 1 << QByteArray("s") << 0 << QByteArray();
    QTest::newRow("one copy") << QByteArray("abc") << 1 << QByteArray() << 0 << sha256("abc");
    QTest::newRow("two copies with salt") << QByteArray("data") << 2 << QByteArray("s") << 0 << sha256("datasdatas");
    QTest::newRow("sha-512") << QByteArray("data") << 3 << QByteArray("xy") << 1 << sha512("dataxydataxydataxy");
    QTest::newRow("unknown mode") << QByteArray("data") << 1 << QByteArray() << 2 << QByteArray();
}

void tst_ZemvoByteArrayCrypto::digests()
{
    QFETCH(QByteArray, data);
    QFETCH(int, count);
    QFETCH(QByteArray, salt);
    QFETCH(int, mode);
    QFETCH(QByteArray, expected);
    QCOMPARE(digestByteArray(data, count, salt, mode), expected);
}

void tst_ZemvoByteArrayCrypto::userIdHashRepeatsTheName()
{
    QCOMPARE(userIdHash(QString()), QString());
    QByteArray repeated;
    for (int i = 0; i < 11759; ++i)
        repeated += "Zoë";
    QString expected = QString::fromLatin1(QCryptographicHash::hash(repeated, QCryptographicHash::Sha256).toHex());
    QCOMPARE(userIdHash(QStringLiteral("Zoë")), expected);
    QCOMPARE(hashToHex(QStringLiteral("abc"), 1, QByteArray()),
             QString::fromLatin1(QCryptographicHash::hash("abc", QCryptographicHash::Sha256).toHex()));
}

void tst_ZemvoByteArrayCrypto::saltedHashUsesTheSharedSalt()
{
    QByteArray salt(zemvoIdentifierSalt());
    QCOMPARE(salt.size(), 31);
    QByteArray tenCopies;
    for (int i = 0; i < 10; ++i)
        tenCopies += QByteArray("descriptor") + salt;
    QCOMPARE(saltedHashHex(QStringLiteral("descriptor")),
             QString::fromLatin1(QCryptographicHash::hash(tenCopies, QCryptographicHash::Sha256).toHex()));
}

void tst_ZemvoByteArrayCrypto::fileDigests_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("algorithm");
    QTest::newRow("sha-256") << 0 << int(QCryptographicHash::Sha256);
    QTest::newRow("sha-512") << 1 << int(QCryptographicHash::Sha512);
    QTest::newRow("unknown") << 2 << -1;
}

void tst_ZemvoByteArrayCrypto::fileDigests()
{
    QFETCH(int, mode);
    QFETCH(int, algorithm);
    QTemporaryFile file;
    QVERIFY(file.open());
    QByteArray content(4097, 'q'); // one full block and one byte
    file.write(content);
    file.flush();
    buffer *hex = fileDigestHex(file.fileName(), mode);
    if (algorithm < 0) {
        QVERIFY(!hex);
        return;
    }
    QByteArray expected = QCryptographicHash::hash(content, QCryptographicHash::Algorithm(algorithm)).toHex();
    QCOMPARE(bufferToByteArray(hex, true), expected);
    QVERIFY(!fileDigestHex(file.fileName() + ".missing", mode));
}

QTEST_GUILESS_MAIN(tst_ZemvoByteArrayCrypto)
#include "tst_ZemvoByteArrayCrypto.moc"
