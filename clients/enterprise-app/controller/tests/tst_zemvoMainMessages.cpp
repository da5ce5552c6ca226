// The completion of a message the window sent, over a signed-in SQLCipher
// store: a message's outbox row stays with its conversation, an edit's row
// (which belongs to no conversation) is released with its send, whether the
// server took it or not; a sent edit marks the message it changed as edited
// in the front controller the program joins to the controller.
#include "ConvoListTestSupport.h"
#include "ModelTestSupport.h"

#include "zemvoMain.h"
#include "zemvoQuickMain.h"

#include "ZemvoConvo.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageMetadata.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"

#include <QtTest>

using namespace ZemvoCore;

class tst_ZemvoMainMessages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void editRowsGoWithTheirSend_data();
    void editRowsGoWithTheirSend();
    void aSentEditMarksTheEditedMessage_data();
    void aSentEditMarksTheEditedMessage();

private:
    ZemvoOutbox *send(int type, const ZemvoMessageMetadata &metadata, bool sent);

    ConvoListTest::Store m_store;
    ZemvoConvo *m_convo = nullptr;
};

void tst_ZemvoMainMessages::initTestCase()
{
    QVERIFY(m_store.open(QStringLiteral("ann")));
    ZemvoUser *carl = ConvoTest::user(QStringLiteral("carl"));
    QVERIFY(carl);
    m_convo = ConvoListTest::oneToOne(QStringLiteral("sends-carl"), carl);
    zemvoMain *controller = zemvoMain::instance();
    QVERIFY(controller);
    controller->attachFrontController(new zemvoQuickMain(controller, controller->preferences(), controller->dashboard()));
}

void tst_ZemvoMainMessages::cleanupTestCase()
{
    delete zemvoMain::existing()->quickMain();
    delete zemvoMain::existing();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZemvoConvo::releaseAllConvos();
    m_store.close();
}

void tst_ZemvoMainMessages::editRowsGoWithTheirSend_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("released");
    QTest::newRow("edit sent") << true << true << true;
    QTest::newRow("edit failed") << true << false << true;
    QTest::newRow("message sent") << false << true << false;
    QTest::newRow("message failed") << false << false << false;
}

void tst_ZemvoMainMessages::editRowsGoWithTheirSend()
{
    QFETCH(bool, edit);
    QFETCH(bool, sent);
    ZemvoMessageMetadata metadata;
    if (edit)
        metadata.setEditMessageId(QStringLiteral("earlier-message"));
    const QByteArray body = buildTextMessageBody(QStringLiteral("new words"), m_convo, metadata);
    auto *context = new ZemvoSendContext(edit ? 9000 : 1000, m_convo, body, QString(), nullptr, {}, false);
    ZemvoOutbox *row = context->outbox();
    QVERIFY(row);
    QCOMPARE(m_convo->getMessageWithMsgID(row->getMsgID()) != nullptr, !edit);
    row->state = sent ? MsgState_Sent : MsgState_Failed;

    zemvoMain::instance()->slotMessageDone(context);
    QTEST(row->isReleased(), "released");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the context
}

// A send of that type completed, sent or not; its outbox row.
ZemvoOutbox *tst_ZemvoMainMessages::send(int type, const ZemvoMessageMetadata &metadata, bool sent)
{
    const QByteArray body = buildTextMessageBody(QStringLiteral("words"), m_convo, metadata);
    auto *context = new ZemvoSendContext(type, m_convo, body, QString(), nullptr, {}, false);
    ZemvoOutbox *row = context->outbox();
    row->state = sent ? MsgState_Sent : MsgState_Failed;
    zemvoMain::instance()->slotMessageDone(context);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return row;
}

void tst_ZemvoMainMessages::aSentEditMarksTheEditedMessage_data()
{
    QTest::addColumn<bool>("sent");
    QTest::newRow("edit sent") << true;
    QTest::newRow("edit failed") << false;
}

void tst_ZemvoMainMessages::aSentEditMarksTheEditedMessage()
{
    QFETCH(bool, sent);
    const QString earlierId = send(1000, {}, true)->getMsgID();
    ZemvoMessage *earlier = m_convo->getMessageWithMsgID(earlierId);
    QVERIFY(earlier);
    QVERIFY(!earlier->metadata.isEdit);
    ZemvoMessageMetadata edit;
    edit.setEditMessageId(earlierId);
    send(9000, edit, sent);
    QCOMPARE(earlier->metadata.isEdit, sent);
}

QTEST_MAIN(tst_ZemvoMainMessages)
#include "tst_zemvoMainMessages.moc"
