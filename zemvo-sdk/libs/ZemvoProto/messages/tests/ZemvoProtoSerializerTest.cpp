// Serialising refuses incomplete messages instead of letting the protobuf
// runtime abort the process.
#include "MessageBody.pb.h"
#include "ZemvoProtoSerializer.h"

#include <QtTest>

class ZemvoProtoSerializerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the rows for a test by the same name with "_data" appended, so the two must be
    // renamed together.
    void refusesMissingRequiredField_data();
    void refusesMissingRequiredField();
    void writesCompleteBody();
};

void ZemvoProtoSerializerTest::refusesMissingRequiredField_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("text cut without its end") << 0;
    QTest::newRow("bot table without first column name") << 1;
}

void ZemvoProtoSerializerTest::refusesMissingRequiredField()
{
    QFETCH(int, which);
    MessageBody body;
    body.set_senderusername("ann");
    MessageBody_Text *text = body.mutable_text();
    text->set_text("hello");
    // Row 0 leaves the cut without its end, row 1 the table without its first column name.
    if (which == 0)
        text->add_textcut()->set_startindex(1);
    else
        text->mutable_tablemeta()->set_name("t");
    // A marker value: it must survive the refused call, which shows that the output is untouched
    // on failure.
    QByteArray bytes("kept");
    // Must come before the call that warns; the test also fails if no matching message arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("missing required fields in MessageBody$"));
    QVERIFY(!ZemvoProtoSerializer::serialize(body, &bytes));
    QCOMPARE(bytes, QByteArray("kept"));
}

void ZemvoProtoSerializerTest::writesCompleteBody()
{
    MessageBody body;
    body.set_senderusername("ann");
    MessageBody_Text_TextCut *cut = body.mutable_text()->add_textcut();
    // Zero is set explicitly, since a required field needs presence, not a non-zero value.
    cut->set_startindex(0);
    cut->set_endindex(1);
    QByteArray bytes;
    QVERIFY(ZemvoProtoSerializer::serialize(body, &bytes));
    MessageBody back;
    QVERIFY(back.ParseFromArray(bytes.constData(), bytes.size()));
    QCOMPARE(back.SerializeAsString(), body.SerializeAsString());
}

QTEST_GUILESS_MAIN(ZemvoProtoSerializerTest)
#include "ZemvoProtoSerializerTest.moc"
