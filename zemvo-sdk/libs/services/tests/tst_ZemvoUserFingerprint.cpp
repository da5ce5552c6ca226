// The security code two users compare: the same whichever side computes
// it, from fixed keys whose fingerprint was computed independently (with
// Python's hashlib from the published formula); its first half in groups
// of four; the QR text "0" and the whole code; nothing without keys.
#include "ZemvoCrockfordBase32.h"
#include "ZemvoUserFingerprint.h"

#include <QtTest>

namespace {

// The expected fingerprint below was computed for these two keys under the names alice and bob, so
// a change to a key or a name needs a new expected value too.
const QByteArray kAlicePublic = QByteArray::fromHex(
    "0004004257ddfb6a9e863d221471c6533c468c97e6b0197f5cc2362c2ac49444a29bf28edd23eb2cdc3de7679d9cdddd518a8aac4d3dc"
    "e47db27117005a8aeecf1abdae30187f424165818320e6bc8cbe8c3c5d7d09b5505134f58640bf86767727875668b8b798406e753e1"
    "62962758d512c9ae2eaafc0d243e6b7b5f0bbe0a690af3ba24ac");
const QByteArray kBobPublic = QByteArray::fromHex(
    "00040071e39e1a544e86e7101af2aa3c2fa7aae80d79fd397749bd22706ae3ae7730df7098d6042073d4d4a570a34e31d5d7a03561ff70"
    "3b7fab6174bb1a73494d75c6b7019a571d01494dac2ce51ecb9d178d0ea9c021460f768d68a911fc8c326ec1b9bfb99ece8e4f491f1"
    "3d2ec8c3aee77baf4c6c67eed663be2b0d4e78179ff27de7dd2");
const QByteArray kFingerprint = QByteArray::fromHex(
    "045159b0416c420609c97f3176fed03564ffa5c9c2df7586fd34085d6f5bab76c327614095bfa25bf5ff2685f6cfbe8e2071673b6500"
    "a72c2578439dd6fb5692");

} // namespace

class TstZemvoUserFingerprint : public QObject
{
    Q_OBJECT
private slots:
    void sameOnBothSides();
    void securityCodeGroups_data();
    void securityCodeGroups();
    void nothingWithoutKeys_data();
    void nothingWithoutKeys();
};

void TstZemvoUserFingerprint::sameOnBothSides()
{
    // The same two parties seen from either end: own name and key come first, then the other's.
    const ZemvoUserFingerprint ours(QStringLiteral("alice"), kAlicePublic, QStringLiteral("bob"), kBobPublic);
    const ZemvoUserFingerprint theirs(QStringLiteral("bob"), kBobPublic, QStringLiteral("alice"), kAlicePublic);
    QVERIFY(!ours.isEmpty());
    // Comparing the two sides alone would also pass if both were wrong in the same way; the fixed
    // fingerprint rules that out.
    QCOMPARE(ours.code(), QString::fromLatin1(crockfordBase32Encode(kFingerprint)));
    QCOMPARE(theirs.code(), ours.code());
    QCOMPARE(theirs.securityCode(), ours.securityCode());
    QCOMPARE(ours.qrText(), QLatin1Char('0') + ours.code());
    QCOMPARE(ours.securityCode().remove(QLatin1Char(' ')), ours.code().left(ours.code().size() / 2));
    // Another pairing gives another code.
    const ZemvoUserFingerprint other(QStringLiteral("alice"), kAlicePublic, QStringLiteral("carol"), kBobPublic);
    // Carol is given Bob's key here, so the name alone must be enough to change the code.
    QVERIFY(other.code() != ours.code());
}

void TstZemvoUserFingerprint::securityCodeGroups_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    // Half of 40 is 20 characters, which makes five full groups. With 9 characters the half is 9 /
    // 2 = 4, one group, and with 14 it is 7, a group of four and one of three, with no blank at
    // the end.
    QTest::newRow("40 characters: five groups of four")
        << "ABCDEFGHJKMNPQRSTVWX0123456789ABCDEFGHJK" << "ABCD EFGH JKMN PQRS TVWX";
    QTest::newRow("odd length: the remainder is dropped") << "ABCDEFGHJ" << "ABCD";
    QTest::newRow("a last group shorter than four") << "ABCDEFGHJKMNPQ" << "ABCD EFG";
    QTest::newRow("empty") << "" << "";
}

void TstZemvoUserFingerprint::securityCodeGroups()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    // The grouping is tested on plain text because a real code has one fixed length and would not
    // reach the odd and short cases.
    QCOMPARE(ZemvoUserFingerprint::securityCodeOf(code), expected);
}

void TstZemvoUserFingerprint::nothingWithoutKeys_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<QByteArray>("otherKey");
    QTest::newRow("no key") << "bob" << QByteArray();
    // The start of the key is intact and only the rest is cut off, so looking at the first bytes
    // would not be enough to refuse it.
    QTest::newRow("a broken key") << "bob" << kBobPublic.left(40);
    // The key is whole here; the empty name alone must leave the fingerprint empty.
    QTest::newRow("no identity") << "" << kBobPublic;
}

void TstZemvoUserFingerprint::nothingWithoutKeys()
{
    QFETCH(QString, other);
    QFETCH(QByteArray, otherKey);
    const ZemvoUserFingerprint fingerprint(QStringLiteral("alice"), kAlicePublic, other, otherKey);
    QVERIFY(fingerprint.isEmpty());
    QCOMPARE(fingerprint.securityCode(), QString());
    // The QR text must be empty as well, not a lone "0" in front of a missing code.
    QCOMPARE(fingerprint.qrText(), QString());
}

QTEST_GUILESS_MAIN(TstZemvoUserFingerprint)
#include "tst_ZemvoUserFingerprint.moc"
