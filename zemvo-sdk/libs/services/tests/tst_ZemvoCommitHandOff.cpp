// The bound between the push channel and the commit worker: never more than
// the window outstanding while the worker keeps up, and a worker that takes
// nothing in is waited for once, not for every message.
#include "ZemvoCommitHandOff.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <thread>

class tst_ZemvoCommitHandOff : public QObject
{
    Q_OBJECT

private slots:
    void neverMoreThanTheWindowOutstanding();
    void stalledWorkerIsWaitedForOnceUntilItCatchesUp();
};

void tst_ZemvoCommitHandOff::neverMoreThanTheWindowOutstanding()
{
    constexpr int window = 4, total = 2000;
    ZemvoCommitHandOff handOff(window, std::chrono::seconds(30));
    std::atomic<int> handed{0}, most{0};
    std::thread worker([&]() {
        for (int taken = 0; taken < total;) {
            if (handed.load() > taken) {
                if (taken % 97 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                handOff.taken();
                ++taken;
            } else {
                std::this_thread::yield();
            }
        }
    });
    bool allInTime = true;
    for (int i = 0; i < total; ++i) {
        allInTime = handOff.hand() && allInTime;
        most = std::max(most.load(), handOff.outstanding());
        ++handed;
    }
    worker.join();
    QVERIFY(allInTime);
    QCOMPARE(most.load(), window);
    QCOMPARE(handOff.outstanding(), 0);
    // A worker told of messages nobody counted stays at zero.
    handOff.taken();
    QCOMPARE(handOff.outstanding(), 0);
}

void tst_ZemvoCommitHandOff::stalledWorkerIsWaitedForOnceUntilItCatchesUp()
{
    const auto patience = std::chrono::milliseconds(1000);
    ZemvoCommitHandOff handOff(2, patience);
    QVERIFY(handOff.hand());
    QVERIFY(handOff.hand());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!handOff.hand()); // the patience runs out
    QVERIFY(timer.elapsed() >= patience.count() - 50);
    timer.restart();
    QVERIFY(handOff.hand()); // not waited for again (and not reported again)
    QVERIFY(timer.elapsed() < patience.count() / 2);
    QCOMPARE(handOff.outstanding(), 4);
    for (int i = 0; i < 3; ++i)
        handOff.taken();
    timer.restart();
    QVERIFY(handOff.hand()); // caught up: room at once, waited for again
    QVERIFY(timer.elapsed() < patience.count() / 2);
    QCOMPARE(handOff.outstanding(), 2);
}

QTEST_GUILESS_MAIN(tst_ZemvoCommitHandOff)
#include "tst_ZemvoCommitHandOff.moc"
