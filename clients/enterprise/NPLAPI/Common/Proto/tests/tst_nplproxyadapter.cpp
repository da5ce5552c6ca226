// The calling adapter against the test hub, as the call signalling manager
// drives it: a session joins the hub and publishes, the hub's events reach
// the receiver by method name, the user's fallback settings reach the hub
// connection, and nothing is reported to a receiver that is gone. Another
// member of the call is a bare network layer speaking the protocol: it
// sees the end of the call, the streams announced, and announces its own;
// it opens the adapter's sealed media with the call key, and what it sends
// the adapter unsealed, again or without being subscribed to is dropped.
#include "HubFixture.h"
#include "NPLProxyAdapter.h"
#include "PopcornNetworkImpl.h"
#include "RowTestSession.h"
#include "StoreTestSupport.h"
#include "ZemvoMediaFrameOpener.h"
#include "ZemvoMediaFrameSealer.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "protocol.pb.h"

#include <npl/NPLMedia.h>
#include <npl/NplFrame.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

using Args = ZemvoCore::ZemvoAudioVideoSessionManager::Args;
using Keys = ZemvoCore::ZemvoAudioVideoSessionManager;

namespace {

std::mutex logMutex;
QStringList logLines;

void captureLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.append(text);
}

bool logged(const QString &text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    for (const QString &line : qAsConst(logLines))
        if (line.contains(text))
            return true;
    return false;
}

// Stands in for the call signalling manager: what the adapter reports.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QStringList calls;

public slots:
    void handleUserJoined() { calls.append(QStringLiteral("joined")); }
    void handleUserLeft() { calls.append(QStringLiteral("left")); }
    void handleNetworkChanged() { calls.append(QStringLiteral("networkChanged")); }
    void handleCallingSystemInvites(QStringList userIds)
    {
        calls.append(QStringLiteral("invited ") + userIds.join(QLatin1Char(',')));
    }
    void handleConnectionEnded(bool connectionLost, QString error)
    {
        calls.append(QStringLiteral("ended %1 %2").arg(connectionLost).arg(error));
    }
};

// No sound device is opened: the test machine has none.
Args quietArgs()
{
    return {{Keys::MicrophoneDevice, QStringLiteral("none")}, {Keys::SpeakerDevice, QStringLiteral("none")}};
}

// Another member of a call: a network layer of its own on the same hub.
struct Member
{
    RecordingListener listener;
    PopcornNetworkImpl network;
    PopcornAddress pair;

    bool join(const std::string &address, const std::string &uid, const std::string &callId)
    {
        pair = {address, ""};
        listener.whenConnected = [this, uid, callId](const PopcornAddress &to) {
            network.send(to, 0, Proto::CONNECTION_REQUEST, connectionRequest(uid, callId));
        };
        return network.connect(pair, &listener) && listener.waitForMessage(Proto::CONNECTION_RESPONSE);
    }
    void send(uint16_t id, const google::protobuf::MessageLite &message)
    {
        network.send(pair, 0, id, message.SerializePartialAsString());
    }
    // Whether the hub reported that user leaving (it does after relaying
    // all that user sent before).
    bool sawLeave(const std::string &uid)
    {
        return listener.waitFor([&uid](const HubEvent &event) {
            Proto::UserList list;
            if (event.kind != HubEvent::Message || event.id != Proto::USER_STATUS || !list.ParseFromString(event.data))
                return false;
            for (const auto &status : list.sessions())
                if (status.userid() == uid && status.action() == Proto::UserStatus::LEAVE)
                    return true;
            return false;
        });
    }
    bool saw(uint16_t id) { return listener.waitFor([id](const HubEvent &e) { return e.id == id; }, nullptr, 0); }
};

QStringList subscriptions(NPLProxyAdapter &adapter)
{
    QStringList streams;
    for (const QJsonValue &stream : adapter.mediaStats().value("subscriptions").toArray())
        streams.append(stream.toString());
    return streams;
}

// A call key as the signalling manager hands one over.
QByteArray testCallKey()
{
    return QByteArray(32, '\x5a');
}

std::string selfHash()
{
    return ZemvoCore::getSelfUser()->getServerIDHash().toStdString();
}

} // namespace

class tst_NPLProxyAdapter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void sessionOnTheHub();
    void refusedStarts();
    void preferencesReachTheHubConnection();
    void goneReceiverIsNotTold();
    void endOfTheCall_data();
    void endOfTheCall();
    void streamsAreAnnouncedAndSubscribed();
    void mediaAreSealedUnderTheCallKey();
    void invitationNoticesAreSealed();
    void failedDevicesEndTheSession_data();
    void failedDevicesEndTheSession();
    void networkChangeReconnects();
    void cameraMutedFromTheStart();

private:
    QTemporaryDir m_dir;
    HubProcess m_hub;
    std::string m_address;
};

void tst_NPLProxyAdapter::initTestCase()
{
    qInstallMessageHandler(captureLog);
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
    QVERIFY(RowTest::createStore(RowTest::generateAccount(QStringLiteral("ann@example.org"))));
    QVERIFY(RowTest::signIn());
    QVERIFY(ZemvoCore::getSelfUser());
    QVERIFY(m_hub.startHub({"--listen", "127.0.0.1:0"}));
    m_address = m_hub.addresses().at(0).toStdString();
}

void tst_NPLProxyAdapter::cleanupTestCase()
{
    RowTest::signOut();
    qInstallMessageHandler(nullptr);
}

void tst_NPLProxyAdapter::sessionOnTheHub()
{
    const qint64 objectsBefore = NPLMediaLiveObjects();
    Receiver receiver;
    NPLProxyAdapter adapter;
    adapter.setReceiver(&receiver);
    QCOMPARE(adapter.generateCallKey().size(), 32);
    QVERIFY(adapter.generateCallKey() != adapter.generateCallKey());

    QVERIFY(adapter.start("call-a", testCallKey(), QString::fromStdString(m_address), QString(), quietArgs()));
    QVERIFY(adapter.isRunning());
    QTRY_VERIFY(adapter.joinedHub());
    // Its camera (a plain source on this machine) is published.
    QTRY_VERIFY(adapter.mediaStats().value("publishingVideo").toBool());
    QVERIFY(!adapter.mediaStats().value("publishingAudio").toBool());

    // Another member comes and goes.
    RecordingListener listener;
    PopcornNetworkImpl other;
    const PopcornAddress pair{m_address, ""};
    listener.whenConnected = [&](const PopcornAddress &address) {
        other.send(address, 0, Proto::CONNECTION_REQUEST, connectionRequest("h-bob", "call-a"));
    };
    QVERIFY(other.connect(pair, &listener));
    QTRY_VERIFY(receiver.calls.contains("joined"));
    other.disconnectAll();
    QTRY_VERIFY(receiver.calls.contains("left"));

    // A hub that goes away drops the call.
    m_hub.command("close 101");
    QTRY_VERIFY(receiver.calls.contains("ended 1 call_dropped"));
    adapter.stop(false);
    QVERIFY(!adapter.isRunning());
    QVERIFY(!adapter.joinedHub());
    // Leaving frees every node, packet and receiver of the call.
    QTRY_COMPARE(NPLMediaLiveObjects(), objectsBefore);

    bool ranAfterStop = false;
    adapter.whenStopped([&] { ranAfterStop = true; });
    QVERIFY(ranAfterStop);
}

void tst_NPLProxyAdapter::refusedStarts()
{
    NPLProxyAdapter adapter;
    const QString nowhere = QStringLiteral("127.0.0.1:%1").arg(refusedPort());
    QVERIFY(!adapter.start("call-b", testCallKey(), nowhere, QString(), quietArgs()));
    QVERIFY(!adapter.isRunning());
    // Without a usable media key the call is not joined at all: its media
    // would reach the hub readable.
    for (const QByteArray &key : {QByteArray(), QByteArray(15, 'k')}) {
        QVERIFY(!adapter.start("call-b", key, QString::fromStdString(m_address), QString(), quietArgs()));
        QVERIFY(!adapter.isRunning());
    }
    QVERIFY(logged("[VV NPLPA] start refused: the call carries no usable media key"));

    QVERIFY(adapter.start("call-b", testCallKey(), QString::fromStdString(m_address), QString(), quietArgs()));
    QVERIFY(!adapter.start("call-c", testCallKey(), QString::fromStdString(m_address), QString(), quietArgs()));
    QCOMPARE(adapter.startCount(), 2);
    adapter.stop(true);
}

// Without a running proxy there is no SOCKS port, so the open-access
// setting falls back to TLS, and TCP calling to that fallback alone.
void tst_NPLProxyAdapter::preferencesReachTheHubConnection()
{
    NPLProxyAdapter::Preferences preferences;
    preferences.isEnableZOAProxy = [] { return true; };
    preferences.isTcpCalling = [] { return true; };
    NPLProxyAdapter adapter(preferences);
    // Fallback only, and TLS to a hub that speaks plain: nothing to reach.
    QVERIFY(!adapter.start("call-d", testCallKey(), QString::fromStdString(m_address), QString(), quietArgs()));
    QVERIFY(logged("[VV PN] socksProxyPort: 0 ; enableSocksProxy: true"));
    QVERIFY(logged("[VV PN] NPLPortSetProperty: fallbackProtocol: tls"));
    QVERIFY(logged("[VV PN] NPLPortSetProperty: useFallbackOnly: 1"));
}

void tst_NPLProxyAdapter::goneReceiverIsNotTold()
{
    NPLProxyAdapter adapter;
    auto receiver = std::make_unique<Receiver>();
    adapter.setReceiver(receiver.get());
    QVERIFY(adapter.start("call-e", testCallKey(), QString::fromStdString(m_address), QString(), quietArgs()));
    QTRY_VERIFY(adapter.joinedHub());
    receiver.reset();
    m_hub.command("close 101");
    // The drop finds no receiver; nothing is queued for a deleted object.
    QTest::qWait(300);
    adapter.stop(false);
}

// The hub hears of the end of the call only when this client ends the
// session and the call has not been ended already.
void tst_NPLProxyAdapter::endOfTheCall_data()
{
    QTest::addColumn<bool>("endSession");
    QTest::addColumn<bool>("endedByAnother");
    QTest::addColumn<bool>("endCallSent");
    QTest::newRow("ending the session") << true << false << true;
    QTest::newRow("leaving the call") << false << false << false;
    QTest::newRow("ended by another member") << true << true << false;
}

void tst_NPLProxyAdapter::endOfTheCall()
{
    QFETCH(bool, endSession);
    QFETCH(bool, endedByAnother);
    QFETCH(bool, endCallSent);
    Receiver receiver;
    NPLProxyAdapter adapter;
    adapter.setReceiver(&receiver);
    const QString call = QStringLiteral("call-end-%1").arg(QTest::currentDataTag());
    QVERIFY(adapter.start(call, testCallKey(), QString::fromStdString(m_address), QString(), quietArgs()));
    QTRY_VERIFY(adapter.joinedHub());
    Member bob;
    QVERIFY(bob.join(m_address, "h-bob", call.toStdString()));
    QTRY_VERIFY(receiver.calls.contains("joined"));
    if (endedByAnother) {
        bob.send(Proto::END_CALL, Proto::EndCall());
        QTRY_VERIFY(receiver.calls.contains("ended 0 call_ended"));
    }
    adapter.stop(endSession);
    QVERIFY(bob.sawLeave(selfHash()));
    QCOMPARE(bob.saw(Proto::END_CALL), endCallSent);
}

// Each side's streams reach the other as subscriptions through the hub;
// a member that leaves takes its streams with it.
void tst_NPLProxyAdapter::streamsAreAnnouncedAndSubscribed()
{
    NPLProxyAdapter adapter;
    QVERIFY(adapter.start("call-streams", testCallKey(), QString::fromStdString(m_address), QString(), quietArgs()));
    QTRY_VERIFY(adapter.joinedHub());
    Member bob;
    QVERIFY(bob.join(m_address, "h-bob", "call-streams"));
    HubEvent event;
    QVERIFY(bob.listener.waitForMessage(Proto::AV_SUBSCRIBE_COMMAND, &event));
    Proto::SubscribeCommand command;
    QVERIFY(command.ParseFromString(event.data));
    QCOMPARE(command.stream_id(), selfHash() + "/video/0");
    QCOMPARE(command.user_id(), selfHash());
    QCOMPARE(command.type(), Proto::VIDEO);

    Proto::StreamPublished published;
    published.set_stream_id("h-bob/audio");
    published.set_type(Proto::AUDIO);
    bob.send(Proto::AV_STREAM_PUBLISHED, published);
    QTRY_COMPARE(subscriptions(adapter), QStringList{"h-bob/audio"});
    bob.network.disconnectAll();
    QTRY_VERIFY(subscriptions(adapter).isEmpty());
    adapter.stop(false);
}

// The adapter's pictures reach another member sealed: they open there with
// the call key (for the adapter's own id) into plain VP8 frames. What that
// member sends back sealed under the key is decoded; unsealed or replayed
// frames and frames of a member nobody subscribed to are dropped, counted.
void tst_NPLProxyAdapter::mediaAreSealedUnderTheCallKey()
{
    const std::string call = "call-sealed";
    const ZemvoCore::MediaKeyBytes key(32, 0x5a);
    QCOMPARE(testCallKey(), QByteArray(reinterpret_cast<const char *>(key.data()), int(key.size())));
    NPLProxyAdapter adapter;
    adapter.selectCamera(QStringLiteral("test:red"));
    QVERIFY(adapter.start(QString::fromStdString(call), testCallKey(), QString::fromStdString(m_address), QString(),
                          quietArgs()));
    QTRY_VERIFY(adapter.joinedHub());
    Member bob;
    QVERIFY(bob.join(m_address, "h-bob", call));

    // A key frame of the adapter's, as bob opens it.
    ZemvoCore::ZemvoMediaFrameOpener opener(key, call);
    std::vector<uint8_t> keyFrame;
    QVERIFY(bob.listener.waitFor([&](const HubEvent &event) {
        std::string sender;
        const uint8_t *media = nullptr;
        size_t size = 0;
        std::vector<uint8_t> plain;
        if (event.kind != HubEvent::Media || event.id != NPL_MEDIA_VIDEO ||
            !npl::decodeRelayedMedia(event.data.data(), event.data.size(), &sender, &media, &size))
            return false;
        // A plain key frame on the way ends the wait with keyFrame empty.
        if (size >= 6 && !(media[0] & 1) && media[3] == 0x9d && media[4] == 0x01 && media[5] == 0x2a)
            return true;
        if (sender != selfHash() || opener.open(sender, event.id, media, size, &plain) !=
                                        ZemvoCore::ZemvoMediaFrameOpener::Result::Opened)
            return false;
        if (plain.size() < 6 || (plain[0] & 1) || plain[3] != 0x9d || plain[4] != 0x01 || plain[5] != 0x2a)
            return false;
        keyFrame = plain;
        return true;
    }));
    QVERIFY2(!keyFrame.empty(), "the hub saw a plain key frame");

    Proto::StreamPublished published;
    published.set_stream_id("h-bob/video");
    published.set_type(Proto::VIDEO);
    bob.send(Proto::AV_STREAM_PUBLISHED, published);
    QTRY_COMPARE(subscriptions(adapter), QStringList{"h-bob/video"});
    ZemvoCore::ZemvoMediaFrameSealer sealer(key, call, "h-bob");
    std::string sealed;
    QVERIFY(sealer.seal(NPL_MEDIA_VIDEO, keyFrame.data(), keyFrame.size(), &sealed));
    const std::string plain(keyFrame.begin(), keyFrame.end());
    for (const std::string &frame : {plain, sealed, sealed})
        bob.network.send(bob.pair, npl::kMediaChannel, NPL_MEDIA_VIDEO, frame);
    // Carol is in the call too, but publishes nothing to subscribe to.
    Member carol;
    QVERIFY(carol.join(m_address, "h-carol", call));
    ZemvoCore::ZemvoMediaFrameSealer carolSealer(key, call, "h-carol");
    QVERIFY(carolSealer.seal(NPL_MEDIA_VIDEO, keyFrame.data(), keyFrame.size(), &sealed));
    carol.network.send(carol.pair, npl::kMediaChannel, NPL_MEDIA_VIDEO, sealed);

    const auto dropped = [&adapter](const char *reason) {
        return adapter.mediaStats().value("mediaDropped").toObject().value(reason).toInt();
    };
    QTRY_COMPARE(dropped("unknownSender"), 1);
    QTRY_COMPARE(dropped("unopened"), 1);
    QTRY_COMPARE(dropped("replayed"), 1);
    QCOMPARE(dropped("unsealed"), 0);
    // The one sealed frame of bob's was decoded into a picture.
    QTRY_COMPARE(adapter.mediaStats().value("received").toArray().size(), 1);
    const QJsonObject received = adapter.mediaStats().value("received").toArray().first().toObject();
    QCOMPARE(received.value("sender").toString(), QStringLiteral("h-bob"));
    QTRY_COMPARE(adapter.mediaStats().value("received").toArray().first().toObject().value("frames").toInt(), 1);
    adapter.stop(false);
}

// Invitations into the call cross the hub with each invitee's name sealed
// under the inviter's key: a member's notice reaches the receiver once, by
// user ID; a name sealed by nobody, an inviter who is not in the call and
// a notice played again are dropped. The adapter's own notice opens for
// the others.
void tst_NPLProxyAdapter::invitationNoticesAreSealed()
{
    const std::string call = "call-invite";
    const ZemvoCore::MediaKeyBytes key(32, 0x5a);
    Receiver receiver;
    NPLProxyAdapter adapter;
    adapter.setReceiver(&receiver);
    QVERIFY(adapter.start(QString::fromStdString(call), testCallKey(), QString::fromStdString(m_address), QString(),
                          quietArgs()));
    QTRY_VERIFY(adapter.joinedHub());
    Member bob;
    QVERIFY(bob.join(m_address, "h-bob", call));
    QTRY_COMPARE(adapter.members().size(), 1);

    const auto notice = [&key, &call](const std::string &inviter, const std::string &sealedBy,
                                      const std::vector<std::string> &names) {
        ZemvoCore::ZemvoMediaFrameSealer sealer(key, call, sealedBy, 7, 0);
        Proto::AddToCallNotification message;
        message.set_inviteruserid(inviter);
        for (const std::string &name : names) {
            std::string sealed;
            sealer.seal(Proto::ADD_TO_CALL_NOTIFICATION, reinterpret_cast<const uint8_t *>(name.data()), name.size(),
                        &sealed);
            message.add_encryptedinviteeusernames(sealed);
        }
        return message;
    };
    Proto::AddToCallNotification plain;
    plain.set_inviteruserid("h-bob");
    plain.add_encryptedinviteeusernames("dan@example.org");
    const Proto::AddToCallNotification fromBob = notice("h-bob", "h-bob", {"dan@example.org", "eve@example.org"});
    Proto::AddToCallNotification later = notice("h-bob", "h-bob", {"x", "y", "fay@example.org"});
    later.mutable_encryptedinviteeusernames()->DeleteSubrange(0, 2);
    for (const Proto::AddToCallNotification &message :
         {plain, notice("h-eve", "h-eve", {"dan@example.org"}), notice("h-bob", "h-eve", {"dan@example.org"}),
          fromBob, fromBob, later})
        bob.send(Proto::ADD_TO_CALL_NOTIFICATION, message);
    QTRY_COMPARE(receiver.calls.filter("invited"),
                 QStringList({"invited dan@example.org,eve@example.org", "invited fay@example.org"}));

    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    QVERIFY(adapter.sendAddToCallNotification({self}));
    HubEvent event;
    QVERIFY(bob.listener.waitForMessage(Proto::ADD_TO_CALL_NOTIFICATION, &event));
    Proto::AddToCallNotification sent;
    QVERIFY(sent.ParseFromString(event.data));
    QCOMPARE(sent.inviteruserid(), selfHash());
    QCOMPARE(sent.encryptedinviteeusernames_size(), 1);
    const std::string &sealedName = sent.encryptedinviteeusernames(0);
    QVERIFY(sealedName.find(self->getUserID().toStdString()) == std::string::npos);
    ZemvoCore::ZemvoMediaFrameOpener opener(key, call);
    std::vector<uint8_t> name;
    QCOMPARE(opener.open(selfHash(), Proto::ADD_TO_CALL_NOTIFICATION,
                         reinterpret_cast<const uint8_t *>(sealedName.data()), sealedName.size(), &name),
             ZemvoCore::ZemvoMediaFrameOpener::Result::Opened);
    QCOMPARE(QString::fromStdString(std::string(name.begin(), name.end())), self->getUserID());
    adapter.stop(false);
    QVERIFY(!adapter.sendAddToCallNotification({self}));
}

// A device that cannot be opened ends the session with its code, so the
// call says which one failed.
void tst_NPLProxyAdapter::failedDevicesEndTheSession_data()
{
    QTest::addColumn<QString>("microphone");
    QTest::addColumn<QString>("speaker");
    QTest::addColumn<QString>("report");
    QTest::newRow("microphone") << "zemvo-no-such-input" << "none" << "ended 0 mic_error";
    QTest::newRow("speaker") << "none" << "zemvo-no-such-output" << "ended 0 spk_error";
}

void tst_NPLProxyAdapter::failedDevicesEndTheSession()
{
    QFETCH(QString, microphone);
    QFETCH(QString, speaker);
    QFETCH(QString, report);
    Receiver receiver;
    NPLProxyAdapter adapter;
    adapter.setReceiver(&receiver);
    const Args args{{Keys::MicrophoneDevice, microphone}, {Keys::SpeakerDevice, speaker}};
    QVERIFY(adapter.start("call-devices", testCallKey(), QString::fromStdString(m_address), QString(), args));
    QTRY_VERIFY(receiver.calls.contains(report));
    QVERIFY(!adapter.mediaStats().value("publishingAudio").toBool());
    adapter.stop(false);
}

// The hub closing for a network change: the manager hears of it, and the
// adapter is back on the same hub (saying so while it reconnects).
void tst_NPLProxyAdapter::networkChangeReconnects()
{
    Receiver receiver;
    NPLProxyAdapter adapter;
    adapter.setReceiver(&receiver);
    QSignalSpy changes(&adapter, &NPLProxyAdapter::reconnectingChanged);
    QVERIFY(adapter.start("call-reconnect", testCallKey(), QString::fromStdString(m_address), QString(), quietArgs()));
    QTRY_VERIFY(adapter.joinedHub());
    m_hub.command("close 104");
    QTRY_VERIFY(receiver.calls.contains("networkChanged"));
    QTRY_COMPARE(changes.count(), 2);
    QVERIFY(adapter.joinedHub());
    QVERIFY(!adapter.reconnecting());
    QVERIFY(!receiver.calls.contains("ended 1 call_dropped"));
    // Back in the call: another member meets it there.
    Member bob;
    QVERIFY(bob.join(m_address, "h-bob", "call-reconnect"));
    QTRY_VERIFY(receiver.calls.contains("joined"));
    adapter.stop(false);
}

void tst_NPLProxyAdapter::cameraMutedFromTheStart()
{
    NPLProxyAdapter adapter;
    QSignalSpy mutes(&adapter, &NPLProxyAdapter::cameraMuteStateChanged);
    Args args = quietArgs();
    args.insert(Keys::StartCameraMuted, true);
    QVERIFY(adapter.start("call-camera", testCallKey(), QString::fromStdString(m_address), QString(), args));
    QTRY_VERIFY(adapter.mediaStats().value("publishingVideo").toBool());
    QVERIFY(adapter.cameraMuted());
    QVERIFY(adapter.mediaStats().value("cameraMuted").toBool());
    adapter.unmuteCamera();
    QVERIFY(!adapter.mediaStats().value("cameraMuted").toBool());
    QCOMPARE(mutes.count(), 1);
    QCOMPARE(mutes.at(0).at(0).toBool(), false);
    adapter.stop(false);
}

QTEST_GUILESS_MAIN(tst_NPLProxyAdapter)
#include "tst_nplproxyadapter.moc"
