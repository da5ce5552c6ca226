// Frames a hostile or broken server may send, against the real test server
// over WSS on loopback: frames that do not open under the session, frames
// past the channel's size limit, downloads whose times do not fit the row.
#include "SwitchboardFixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

using namespace sbtest;

class tst_ZemvoSwitchboardFrames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void framesThatDoNotOpenAreNoActivity();
    void downloadTimesOutOfRangeAreDropped();
    void oversizedFrameClosesTheSocket();

private:
    SwitchboardFixture f;
};

void tst_ZemvoSwitchboardFrames::init()
{
    QString why;
    QVERIFY2(f.start(&why), qPrintable(why));
}

void tst_ZemvoSwitchboardFrames::cleanup()
{
    f.stop();
}

// A server that stops answering is found out by the heartbeat even while
// frames that do not open under the session keep arriving.
void tst_ZemvoSwitchboardFrames::framesThatDoNotOpenAreNoActivity()
{
    f.service.reset();
    f.startService([](ZemvoSwitchboardLinks &l) { l.heartbeatMs = 100; });
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QueuedSignalSpy alerts(f.service.get(), &ZemvoSwitchboardService::signalPushNotification);
    QVERIFY(f.login(states));
    SwitchboardMessage frame;
    frame.mutable_alert()->set_text("not from this session");
    const QString plain = QString::fromLatin1(QByteArray::fromStdString(frame.SerializeAsString()).toBase64());
    const int before = states.count();
    QVERIFY(!f.server->switchboard(QJsonObject{{"op", "silence"}, {"app", f.session->appId()}, {"dropAfterMs", 5000}})
                 .isEmpty());
    QElapsedTimer clock;
    clock.start();
    while (f.findStatus(states, StatusDisconnected, before).isEmpty() && clock.elapsed() < 2000) {
        f.event(QJsonObject{{"kind", "raw"}, {"frame", plain}, {"sealed", false}});
        QTest::qWait(30);
    }
    QCOMPARE(f.findStatus(states, StatusDisconnected, before).value(2).toString(), QStringLiteral("Inactivity Timeout"));
    QCOMPARE(alerts.count(), 0);
}

// A download dated after 2038 is kept with its whole time; one whose times
// do not fit the row (negative, microseconds past 64 bits, a second or more
// of microseconds) is dropped, never stored under a narrowed time.

void tst_ZemvoSwitchboardFrames::downloadTimesOutOfRangeAreDropped()
{
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
    struct Case {
        const char *id;
        double seconds;
        int usec;
        bool kept;
    };
    const Case cases[] = {{"T-ok", 1700000000, 5, true},
                          {"T-after-2038", 2147483648.0, 0, true},
                          {"T-past-32-bits", 4294967296.0 + 1700000000, 0, true},
                          {"T-past-64-bit-usec", 9300000000000.0, 0, false},
                          {"T-negative", -5, 0, false},
                          {"T-usec", 1700000000, 1000000, false}};
    for (const Case &c : cases) {
        QVERIFY(!f.server->switchboard(QJsonObject{{"op", "store"},
                                                   {"app", f.session->appId()},
                                                   {"messageId", c.id},
                                                   {"fromUser", QStringLiteral("peer-user-hash")},
                                                   {"fromApp", QStringLiteral("peer-app")},
                                                   {"vgroupId", QStringLiteral("Cvgroup")},
                                                   {"timestamp", c.seconds},
                                                   {"microSecs", c.usec},
                                                   {"body", QString::fromLatin1(QByteArray("1000").toBase64())}})
                     .isEmpty());
    }
    QVERIFY(f.barrier());
    QMap<QString, qint64> committed;
    for (const Commit &commit : f.sink.commits())
        committed.insert(commit.msgID, commit.timestamp);
    for (const Case &c : cases) {
        QVERIFY2(committed.contains(QLatin1String(c.id)) == c.kept, c.id);
        if (c.kept)
            QCOMPARE(committed.value(QLatin1String(c.id)), qint64(c.seconds));
    }
}

// A frame past the channel's limit ends the connection, which recovers; one
// below it is read.

void tst_ZemvoSwitchboardFrames::oversizedFrameClosesTheSocket()
{
    QueuedSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QueuedSignalSpy alerts(f.service.get(), &ZemvoSwitchboardService::signalPushNotification);
    QVERIFY(f.login(states));
    auto alertOf = [](int bytes) {
        SwitchboardMessage frame;
        frame.mutable_alert()->set_text(std::string(size_t(bytes), 'a'));
        return QString::fromLatin1(QByteArray::fromStdString(frame.SerializeAsString()).toBase64());
    };
    QVERIFY(f.event(QJsonObject{{"kind", "raw"}, {"frame", alertOf(2 * 1024 * 1024)}}));
    QVERIFY(waitUntil([&]() { return alerts.count() == 1; }));
    const int before = states.count();
    QVERIFY(f.event(QJsonObject{{"kind", "raw"}, {"frame", alertOf(5 * 1024 * 1024)}}));
    QVERIFY(f.waitForStatus(states, StatusDisconnected, before));
    QVERIFY(f.waitForStatus(states, StatusLoggedIn, before));
    QCOMPARE(alerts.count(), 1);
}

QTEST_GUILESS_MAIN(tst_ZemvoSwitchboardFrames)
#include "tst_ZemvoSwitchboardFrames.moc"
