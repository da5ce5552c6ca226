// Sends, state queries and disconnects racing a close: callers hold their
// own count on a connection, so the close handled on the receive thread
// never frees one under them. Run under ASan and TSan.
#include "HubFixture.h"
#include "PopcornNetworkImpl.h"

#include "protocol.pb.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

class tst_PopcornNetworkRace : public QObject
{
    Q_OBJECT

private slots:
    void sendRacingClose_data();
    void sendRacingClose();

private:
    HubProcess m_hub;
};

void tst_PopcornNetworkRace::sendRacingClose_data()
{
    QTest::addColumn<bool>("hubCloses"); // else a caller disconnects
    for (int round = 0; round < 6; ++round) {
        QTest::newRow(qPrintable(QString("hub closes %1").arg(round))) << true;
        QTest::newRow(qPrintable(QString("caller disconnects %1").arg(round))) << false;
    }
}

void tst_PopcornNetworkRace::sendRacingClose()
{
    QFETCH(bool, hubCloses);
    if (m_hub.addresses().isEmpty())
        QVERIFY(m_hub.startHub({}));
    const PopcornAddress pair{m_hub.addresses().at(0).toStdString(), ""};
    RecordingListener listener;
    PopcornNetworkImpl network;
    QVERIFY(network.connect(pair, &listener));
    QVERIFY(network.send(pair, 0, Proto::CONNECTION_REQUEST, connectionRequest("h-race", "race")));
    QVERIFY(listener.waitForMessage(Proto::CONNECTION_RESPONSE));

    Proto::UserOnHold hold;
    hold.set_onhold(true);
    const std::string payload = hold.SerializePartialAsString();
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            // Each caller goes on for a bounded number of calls past the close.
            for (int i = 0; i < 200000 && afterClose.load() < 2000; ++i) {
                network.send(pair, 0, Proto::USER_ON_HOLD, payload);
                network.isDown(pair);
                network.isCongested(pair);
                if (t == 0 && !hubCloses && i == 50)
                    network.disconnect(pair);
                if (t == 1 && !hubCloses && i == 60)
                    network.disconnectAll();
                if (closed)
                    afterClose.fetch_add(1);
            }
        });
    }
    if (hubCloses)
        m_hub.command("close 104");
    const bool sawClose = listener.waitFor([](const HubEvent &e) { return e.kind == HubEvent::Closed; });
    closed = true;
    for (std::thread &caller : callers)
        caller.join();
    QVERIFY(sawClose);
    HubEvent event;
    QVERIFY(listener.waitFor([](const HubEvent &e) { return e.kind == HubEvent::Closed; }, &event));
    QCOMPARE(event.flag, hubCloses);
    QVERIFY(!network.send(pair, 0, Proto::USER_ON_HOLD, payload));
}

QTEST_GUILESS_MAIN(tst_PopcornNetworkRace)
#include "tst_popcornnetworkrace.moc"
