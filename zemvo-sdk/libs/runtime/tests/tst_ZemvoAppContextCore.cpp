/*
 * Runs the seal, server hash, server text and string array wrappers on the core library with no
 * session active. The live object count is taken before each test and compared after it, so a test
 * whose own checks pass still fails over a leftover reference. Ownership therefore has to balance:
 * tests release what they create, and the flag given to the conversion helpers says whether the
 * helper releases its input.
 */
#include "ZemvoAppContext.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

#include <QProcess>
#include <QTest>

// The wrappers over the core library: every object they make or receive is
// released (the live count is back where it was), and results match an
// independent computation where the format is public.
class TestZemvoAppContextCore : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_live = ZCFGetLiveObjectCount(); }
    void cleanup() { QCOMPARE(ZCFGetLiveObjectCount(), m_live); }
    void withoutSessionReportsTheLibraryStatus();
    void serverHashMatchesIndependentHkdf();
    void serverTextDecodesWhatWasEncoded();
    void stringArrayKeepsEmptyEntries();

private:
    long m_live = 0;
};

void TestZemvoAppContextCore::withoutSessionReportsTheLibraryStatus()
{
    QVERIFY(!getActiveSession());
    // 99 is a marker, set again before each call, so that a -6 can only have been written by that
    // call and not be left from the one before.
    int status = 99;
    const ZemvoSealSite site = ZemvoSealSite::account(QStringLiteral("sessionTimeout"));
    QCOMPARE(ZemvoSessionSeal::sealBytes(site, "plain", &status), QByteArray());
    QCOMPARE(status, -6);
    status = 99;
    QCOMPARE(ZemvoSessionSeal::openString(site, "sealed", &status), QString());
    QCOMPARE(status, -6);
    status = 99;
    ZemvoSessionSeal::openNumber(site, "sealed", 3600, &status);
    QCOMPARE(status, -6);
    status = 99;
    QCOMPARE(ZemvoSessionSeal::sealNumber(site, 5, &status), QByteArray());
    QCOMPARE(status, -6);
}

void TestZemvoAppContextCore::serverHashMatchesIndependentHkdf()
{
    // The a-umlaut takes two bytes in UTF-8, so the hashes agree only if both sides hash the UTF-8
    // form.
    const QString text = QString::fromUtf8("p\xc3\xa4ssword");
    QProcess python;
    python.start(qEnvironmentVariable("ZEMVO_PYTHON3", "/usr/bin/python3"),
                 {"-c", "import sys\n"
                        "from cryptography.hazmat.primitives.kdf.hkdf import HKDF\n"
                        "from cryptography.hazmat.primitives import hashes\n"
                        "k = HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=b'zemvo server hash v1')\n"
                        "print(k.derive(sys.argv[1].encode()).hex())\n",
                  text});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    // Both sides are the 32 derived bytes as hex text; trimming removes the newline that print
    // adds.
    QCOMPARE(serverHashOf(text), python.readAllStandardOutput().trimmed());
}

void TestZemvoAppContextCore::serverTextDecodesWhatWasEncoded()
{
    const QByteArray key(32, '\x21');
    CFDataRef plain = cfDataFromByteArray("server text");
    CFDataRef keyData = cfDataFromByteArray(key);
    // Passing true hands over the encoded data, which has no other owner here to release it.
    const QByteArray encoded = byteArrayFromCFData(encodeServerText(plain, keyData), true);
    CFRelease(plain);
    CFRelease(keyData);
    QVERIFY(!encoded.isEmpty());
    QCOMPARE(decodeServerTextBytes(encoded, key), QByteArray("server text"));
    // A wrong key gives an empty result, not garbled text.
    QCOMPARE(decodeServerTextBytes(encoded, QByteArray(32, '\x22')), QByteArray());
}

void TestZemvoAppContextCore::stringArrayKeepsEmptyEntries()
{
    CFMutableArrayRef array = ZemvoAppContext::cfArrayFromStrings({"a", "", "c"});
    QCOMPARE(int(CFArrayGetCount(array)), 3);
    // With false the array still belongs to the test, which releases it below.
    QCOMPARE(stringListFromCFArray(array, false), (QStringList{"a", "", "c"}));
    releaseCFArray(array);
}

QTEST_GUILESS_MAIN(TestZemvoAppContextCore)
#include "tst_ZemvoAppContextCore.moc"
