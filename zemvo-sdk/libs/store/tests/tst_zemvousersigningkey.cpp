// A user's signing key read on one thread while another changes it, as the
// decoding and channel threads read a sender's key while a validation or a
// load replaces it (under ThreadSanitizer and ASan).
#include "ZemvoUser.h"

#include <QtTest>

#include <atomic>
#include <thread>

using namespace ZemvoCore;

class tst_ZemvoUserSigningKey : public QObject
{
    Q_OBJECT
private slots:
    void readWhileAnotherThreadChangesIt();
};

void tst_ZemvoUserSigningKey::readWhileAnotherThreadChangesIt()
{
    ZemvoUser user(-1);
    user.setPersist(false);
    const QByteArray sealedA(64, 'A'), plainA(48, 'a'), sealedB(64, 'B'), plainB(48, 'b');
    std::atomic<bool> reading{false}, done{false};
    std::thread writer([&] {
        while (!reading) {
        }
        for (int i = 0; i < 20000; ++i) {
            if (i % 7 == 0)
                user.setSigningKeyBytes(QByteArray()); // a key cleared
            else if (i % 2)
                user.holdSigningKey(sealedA, plainA);
            else
                user.holdSigningKey(sealedB, plainB);
        }
        user.holdSigningKey(sealedA, plainA);
        done = true;
    });
    int reads = 0, torn = 0;
    reading = true;
    while (!done) {
        const QByteArray plain = user.signingKey();
        const QByteArray sealed = user.sealedSigningKey();
        if (!(plain.isEmpty() || plain == plainA || plain == plainB))
            ++torn;
        if (!(sealed.isEmpty() || sealed == sealedA || sealed == sealedB))
            ++torn;
        ++reads;
    }
    writer.join();
    QCOMPARE(torn, 0);
    // The last write stands, both forms together.
    QCOMPARE(user.signingKey(), plainA);
    QCOMPARE(user.sealedSigningKey(), sealedA);
}

QTEST_GUILESS_MAIN(tst_ZemvoUserSigningKey)
#include "tst_zemvousersigningkey.moc"
