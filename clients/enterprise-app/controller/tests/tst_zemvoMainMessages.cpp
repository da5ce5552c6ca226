// The completion of a message the window sent, over a signed-in SQLCipher
// store: a message's outbox row stays with its conversation, an edit's row
// (which belongs to no conversation) is released with its send, whether the
// server took it or not.
#include "ConvoListTestSupport.h"
#include "ModelTestSupport.h"

#include "zemvoMain.h"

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

private:
    ConvoListTest::Store m_store;
    ZemvoConvo *m_convo = nullptr;
};

// The store is opened first, since the user and the conversation are made on top of the signed-in
// store.
void tst_ZemvoMainMessages::initTestCase()
{
    QVERIFY(m_store.open(QStringLiteral("ann")));
    ZemvoUser *carl = ConvoTest::user(QStringLiteral("carl"));
    QVERIFY(carl);
    m_convo = ConvoListTest::oneToOne(QStringLiteral("sends-carl"), carl);
    QVERIFY(zemvoMain::instance());
}

void tst_ZemvoMainMessages::cleanupTestCase()
{
    // The order runs from user to used: the controller, then objects waiting for deferred
    // deletion, then the conversations, and last the store beneath them.
    delete zemvoMain::existing();
    // No event loop runs here, so pending deleteLater() calls have to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZemvoConvo::releaseAllConvos();
    m_store.close();
}

void tst_ZemvoMainMessages::editRowsGoWithTheirSend_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("released");
    // "released" follows "edit" in the four rows; whether the send succeeded makes no difference.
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
    // The id of an earlier message in the metadata is what makes the body an edit.
    if (edit)
        metadata.setEditMessageId(QStringLiteral("earlier-message"));
    const QByteArray body = buildTextMessageBody(QStringLiteral("new words"), m_convo, metadata);
    auto *context = new ZemvoSendContext(edit ? 9000 : 1000, m_convo, body, QString(), nullptr, {}, false);
    ZemvoOutbox *row = context->outbox();
    QVERIFY(row);
    // Checks the starting point: a message's row can be found in its conversation, an edit's row
    // cannot.
    QCOMPARE(m_convo->getMessageWithMsgID(row->getMsgID()) != nullptr, !edit);
    // Sets the outcome by hand in place of a real send, so no server is needed.
    row->state = sent ? MsgState_Sent : MsgState_Failed;

    zemvoMain::instance()->slotMessageDone(context);
    // Read before the deferred deletes are delivered, while the context that supplied the row
    // still exists.
    QTEST(row->isReleased(), "released");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the context
}

QTEST_MAIN(tst_ZemvoMainMessages)
#include "tst_zemvoMainMessages.moc"
