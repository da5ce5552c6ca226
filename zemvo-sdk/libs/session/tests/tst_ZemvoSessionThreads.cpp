// closeSession while worker threads still hold and use the session: the
// object outlives the close for as long as a worker holds it, its core
// calls then fail cleanly, and nothing is touched after it is freed.
#include "SessionTestAccount.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using Session = ZemvoCore::ZemvoSession;

class tst_ZemvoSessionThreads : public QObject
{
    Q_OBJECT

private slots:
    void closeWhileWorkersHoldTheSession();
};

void tst_ZemvoSessionThreads::closeWhileWorkersHoldTheSession()
{
    QTemporaryDir dir;
    SessionTest::useDataDirectory(dir.path() + "/data");
    const QString deviceId = ZemvoAppContext::getDeviceIdentifier();
    SessionTest::Account account = SessionTest::generateAccount(QStringLiteral("threads@example.org"), deviceId);
    QVERIFY(SessionTest::createStore(account));
    SessionTest::ServerPeer peer;
    peer.install();
    Session::Ptr session = Session::login(new ZemvoCore::ZemvoAccount(1), SessionTest::password, deviceId, 5980401);
    QCOMPARE(session->status(), 1);
    QVERIFY(SessionTest::joinServerSession(session->handle(), peer));
    session.reset(); // only the process-wide reference is left

    constexpr int workers = 6;
    std::atomic<int> rounds{0};
    std::atomic<bool> closed{false}, stop{false};
    std::atomic<int> usedAfterClose{0}, refusedAfterClose{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back([&, i] {
            Session::Ptr held = Session::activeSession(); // kept across the close
            while (!stop.load()) {
                const bool wasClosed = closed.load();
                Session::Ptr current = Session::activeSession();
                Session *s = (i % 2 == 0 || !current) ? held.get() : current.get();
                if (!s)
                    break;
                const QString app = s->appID();
                ZemvoServerSessionCodec codec;
                const QString sealed = codec.encryptServerSessionString(QStringLiteral("ping %1").arg(i));
                s->getActiveSessionCorrelationID();
                s->setActiveSessionCorrelationID(QString::number(i));
                if (wasClosed) {
                    usedAfterClose.fetch_add(1);
                    if (sealed.isEmpty() && codec.status() == ZemvoServerSessionCodec::NoSession)
                        refusedAfterClose.fetch_add(1);
                    if (usedAfterClose.load() > 200)
                        stop.store(true);
                }
                Q_UNUSED(app);
                rounds.fetch_add(1);
            }
        });
    }
    QTRY_VERIFY(rounds.load() > 300);
    QVERIFY(Session::closeSession(true));
    closed.store(true);
    for (std::thread &t : threads)
        t.join();
    QVERIFY(usedAfterClose.load() > 0);
    QCOMPARE(refusedAfterClose.load(), usedAfterClose.load());
    QVERIFY(!Session::activeSession());
    QVERIFY(!getActiveSession());
    ZemvoDBAdapter::closeDatabase();
}

QTEST_GUILESS_MAIN(tst_ZemvoSessionThreads)
#include "tst_ZemvoSessionThreads.moc"
