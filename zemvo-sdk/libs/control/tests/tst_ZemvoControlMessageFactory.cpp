// The control part of received bodies into their control messages: which
// class each action gives, what a room state carries over, and the bodies
// that give none.
#include "ZemvoControlMessageFactory.h"
#include "ZemvoGroupControlChangeMembers.h"
#include "ZemvoGroupControlChangeRoomConfiguration.h"
#include "ZemvoGroupControlDeleteMessage.h"
#include "ZemvoGroupControlMessageAttributes.h"
#include "ZemvoGroupControlModifyPrivateProperty.h"
#include "ZemvoGroupControlSyncRecoveryReq.h"
#include "ZemvoGroupControlSyncRecoveryRsp.h"

#include "MessageBody.pb.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace ZemvoCore;
using Kind = ZemvoControlMessage::CtlMsgType;

Q_DECLARE_METATYPE(std::function<void(MessageBody &)>)

namespace {

using Fill = std::function<void(MessageBody &)>;

const QString room = QStringLiteral("S0123");

void member(MessageBody_Control_State *state, const char *hash, const char *name, bool master)
{
    auto *m = state->add_activemembers();
    m->set_idhash(hash);
    m->set_name(name);
    m->set_pubkey("key-" + std::string(hash));
    m->set_master(master);
}

} // namespace

class tst_ZemvoControlMessageFactory : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void roomStateIsCarriedOver();
    void memberChangesDropDuplicates();
    void otherActions();
};

void tst_ZemvoControlMessageFactory::kinds_data()
{
    QTest::addColumn<Fill>("fill");
    QTest::addColumn<int>("kind"); // -1: no message
    QTest::addColumn<int>("type");

    QTest::newRow("created room") << Fill([](MessageBody &b) { b.mutable_control()->mutable_update()->set_justcreated(true); })
                                  << int(Kind::CtlCreateRoom) << 4001;
    QTest::newRow("settings change") << Fill([](MessageBody &b) { b.mutable_control()->mutable_update(); })
                                     << int(Kind::CtlEditRoomSettings) << 4004;
    QTest::newRow("one member deleted") << Fill([](MessageBody &b) {
        b.mutable_control()->mutable_update()->add_deletedmembers("h1");
    }) << int(Kind::CtlEditRoomMembers) << 4002;
    QTest::newRow("leave") << Fill([](MessageBody &b) { b.mutable_control()->mutable_leave(); })
                           << int(Kind::CtlLeaveRoom) << 4003;
    QTest::newRow("destroy") << Fill([](MessageBody &b) { b.mutable_control()->mutable_destroy(); })
                             << int(Kind::CtlDeleteRoom) << 4005;
    QTest::newRow("recovery request") << Fill([](MessageBody &b) { b.mutable_control()->mutable_recoveryrequest(); })
                                      << int(Kind::CtlRecoveryRequest) << 4006;
    QTest::newRow("recovery response") << Fill([](MessageBody &b) { b.mutable_control()->mutable_recoveryresponse(); })
                                       << int(Kind::CtlRecoveryResponse) << 4007;
    QTest::newRow("delete message") << Fill([](MessageBody &b) { b.mutable_control()->mutable_deletemsgrequest(); })
                                    << int(Kind::CtlDeleteMessage) << 4011;
    QTest::newRow("attributes") << Fill([](MessageBody &b) { b.mutable_control()->mutable_messageattributesmsg(); })
                                << int(Kind::CtlMessageAttributes) << 4012;
    QTest::newRow("private properties") << Fill([](MessageBody &b) { b.mutable_control()->mutable_privateproperties(); })
                                        << int(Kind::CtlModifyPrivateProperty) << 4014;
    QTest::newRow("attribute sync request") << Fill([](MessageBody &b) {
        b.mutable_control()->mutable_messageattributessyncrequest();
    }) << -1 << 0;
    QTest::newRow("control without action") << Fill([](MessageBody &b) { b.mutable_control(); }) << -1 << 0;
    QTest::newRow("text body") << Fill([](MessageBody &b) { b.mutable_text()->set_text("hi"); }) << -1 << 0;
}

void tst_ZemvoControlMessageFactory::kinds()
{
    QFETCH(Fill, fill);
    QFETCH(int, kind);
    QFETCH(int, type);
    MessageBody body;
    fill(body);
    std::unique_ptr<ZemvoControlMessage> message(ZemvoControlMessageFactory::controlMessageFromBody(body, room));
    if (kind < 0) {
        QVERIFY(!message);
        return;
    }
    QVERIFY(message);
    QCOMPARE(int(message->ctlMsgType), kind);
    QCOMPARE(message->messageType(), type);
    // Every message carries the conversation it came in, and starts as
    // not the signed-in user's.
    QCOMPARE(message->vGroupID, room);
    QVERIFY(message->isRoom() && !message->isGroup());
    QVERIFY(!message->fromSelf());
}

void tst_ZemvoControlMessageFactory::roomStateIsCarriedOver()
{
    MessageBody body;
    auto *state = body.mutable_control()->mutable_update();
    state->set_justcreated(true);
    state->set_parent("p");
    state->set_identifier("i");
    member(state, "h-ann", "ann", true);
    member(state, "h-ben", "ben", false);
    auto *settings = state->mutable_settings();
    settings->set_ttl(3600);
    settings->set_title("Plans");
    settings->set_desc("Q3");
    state->add_changes(MessageBody_Control_Settings::TITLE);
    state->add_changes(MessageBody_Control_Settings::COVERIMAGE);
    std::unique_ptr<ZemvoControlMessage> message(ZemvoControlMessageFactory::controlMessageFromBody(body, room));
    auto *created = dynamic_cast<ZemvoGroupControlCreateSecureRoom *>(message.get());
    QVERIFY(created);
    QCOMPARE(created->parent, QByteArray("p"));
    QCOMPARE(created->identifier, QByteArray("i"));
    QCOMPARE(created->members.size(), 2);
    QCOMPARE(created->members[1]->userID, QStringLiteral("ben"));
    QCOMPARE(created->members[1]->signingKey, QByteArray("key-h-ben"));
    QCOMPARE(created->moderators, QStringList{"h-ann"});
    QCOMPARE(created->ttl, 3600);
    QCOMPARE(created->title, QStringLiteral("Plans"));
    QCOMPARE(created->changeFlags, int(ZemvoGroupControlCreateSecureRoom::ChangeTitle));
    QVERIFY(!created->fileVaultInfo.present);
    QVERIFY(created->isValid());
}

void tst_ZemvoControlMessageFactory::memberChangesDropDuplicates()
{
    MessageBody body;
    auto *state = body.mutable_control()->mutable_update();
    for (const char *hash : {"h1", "h2", "h1"})
        state->add_addedmembers(hash);
    state->add_deletedmembers("h3");
    state->add_deletedmembers("h3");
    state->set_readded(true);
    std::unique_ptr<ZemvoControlMessage> message(ZemvoControlMessageFactory::controlMessageFromBody(body, room));
    auto *change = dynamic_cast<ZemvoGroupControlChangeMembers *>(message.get());
    QVERIFY(change);
    QCOMPARE(change->addedMembers, (QStringList{"h1", "h2"}));
    QCOMPARE(change->deletedMembers, QStringList{"h3"});
    QVERIFY(change->containsUser("h3") && !change->containsUser("h1"));
    QVERIFY(change->reAdded);
    // Without a moderator the change is not valid.
    QVERIFY(!change->isValid());
}

void tst_ZemvoControlMessageFactory::otherActions()
{
    MessageBody body;
    auto *request = body.mutable_control()->mutable_deletemsgrequest();
    request->set_msgid("m7");
    request->set_isrecallmsg(true);
    std::unique_ptr<ZemvoControlMessage> message(ZemvoControlMessageFactory::controlMessageFromBody(body, "G9"));
    auto *deletion = dynamic_cast<ZemvoGroupControlDeleteMessage *>(message.get());
    QVERIFY(deletion && deletion->msgID == "m7" && deletion->isRecall && deletion->isGroup());

    body.Clear();
    auto *attributes = body.mutable_control()->mutable_messageattributesmsg();
    for (auto [id, starred] : {std::pair{"a", true}, std::pair{"b", false}}) {
        auto *entry = attributes->add_attributes();
        entry->set_messageid(id);
        entry->set_isstarred(starred);
    }
    message.reset(ZemvoControlMessageFactory::controlMessageFromBody(body, room));
    auto *stars = dynamic_cast<ZemvoGroupControlMessageAttributes *>(message.get());
    QVERIFY(stars && stars->attributes.size() == 2);
    QVERIFY(stars->attributes[0].msgID == "a" && stars->attributes[0].isStarred && !stars->attributes[1].isStarred);

    body.Clear();
    auto *info = body.mutable_control()->mutable_recoveryresponse()->add_responses();
    info->set_msgid("m1");
    info->set_key("k");
    info->set_senderuser("u");
    info->set_senderapp("a");
    info->set_type(4002);
    info->set_timestamp(77);
    message.reset(ZemvoControlMessageFactory::controlMessageFromBody(body, room));
    auto *recovery = dynamic_cast<ZemvoGroupControlSyncRecoveryRsp *>(message.get());
    QVERIFY(recovery && recovery->events.size() == 1);
    const SyncMsgEvent &event = *recovery->events.first();
    // Bytes that are no payload key are not taken as one.
    QVERIFY(event.msgID == "m1" && event.msgKey.isEmpty() && event.senderUserIDHash == "u" && event.senderAppIDHash == "a");
    QVERIFY(event.msgType == 4002 && event.timestamp == 77 && event.ctlMsgType == Kind::CtlUnknown);

    body.Clear();
    body.mutable_control()->mutable_recoveryrequest()->set_refid("r1");
    message.reset(ZemvoControlMessageFactory::controlMessageFromBody(body, room));
    auto *ask = dynamic_cast<ZemvoGroupControlSyncRecoveryReq *>(message.get());
    QVERIFY(ask && ask->refid == "r1");

    body.Clear();
    body.mutable_control()->mutable_privateproperties()->set_pinned(true);
    message.reset(ZemvoControlMessageFactory::controlMessageFromBody(body, room));
    auto *pin = dynamic_cast<ZemvoGroupControlModifyPrivateProperty *>(message.get());
    // A received property is read, not set: it is not a valid one to send.
    QVERIFY(pin && pin->pinned && !pin->hasPinned && !pin->isValid());
}

QTEST_GUILESS_MAIN(tst_ZemvoControlMessageFactory)
#include "tst_ZemvoControlMessageFactory.moc"
