// Wiping a message's plaintext in place: every set string and bytes value,
// nested, repeated and undeclared ones too, without touching the schema's
// shared defaults.
#include "MessageBody.pb.h"
#include "ZemvoProtoWipe.h"

#include <QtTest>

#include <string>

class ZemvoProtoWipeTest : public QObject
{
    Q_OBJECT

private slots:
    void overwriteLeavesNoPlaintext_data();
    void overwriteLeavesNoPlaintext();
    void defaultsStayIntact();
};

namespace {

const std::string kMarker = "SECRET";

// A body of the given shape with the marker in every string it holds.
MessageBody markedBody(const QString &shape)
{
    MessageBody body;
    body.set_senderusername(kMarker + "-sender");
    if (shape == "text") {
        MessageBody_Text *text = body.mutable_text();
        text->set_text(kMarker + " hello");
        text->add_mentionlist()->set_userid(kMarker + "-hash");
        text->add_links()->set_url("https://" + kMarker + ".example");
        body.add_targetusers(kMarker + "-peer");
        body.add_targetusersv2()->set_username(kMarker + "-peer");
    } else if (shape == "content edit") {
        body.mutable_editcontent()->set_messageid(kMarker + "-id");
        body.mutable_editcontent()->mutable_text()->set_text(kMarker + " edited");
        body.set_iscontentedited(true);
    } else if (shape == "file") {
        MessageBody_File_Metadata *meta = body.mutable_file()->mutable_filemetadata();
        meta->set_name(kMarker + ".pdf");
        meta->set_key(std::string(1, '\0') + kMarker + std::string(26, 'k'));
        body.add_reactions()->add_userids(kMarker + "-reactor");
    } else if (shape == "undeclared field") {
        // Field 50 is not in the schema: a newer sender's plaintext.
        std::string bytes;
        body.SerializeToString(&bytes);
        const std::string extra = kMarker + " from a newer schema";
        bytes += char(50 << 3 | 2);
        bytes += char(extra.size());
        bytes += extra;
        body.ParseFromString(bytes);
    }
    return body;
}

} // namespace

void ZemvoProtoWipeTest::overwriteLeavesNoPlaintext_data()
{
    QTest::addColumn<QString>("shape");
    for (const char *shape : {"text", "content edit", "file", "undeclared field"})
        QTest::newRow(shape) << QString::fromLatin1(shape);
}

void ZemvoProtoWipeTest::overwriteLeavesNoPlaintext()
{
    QFETCH(QString, shape);
    MessageBody body = markedBody(shape);
    std::string before;
    body.SerializePartialToString(&before);
    QVERIFY(before.find(kMarker) != std::string::npos);

    ZemvoProtoWipe::overwrite(body);
    std::string after;
    body.SerializePartialToString(&after);
    // Overwritten where they lie: same lengths, no marker left anywhere.
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.find(kMarker), std::string::npos);
    QCOMPARE(body.senderusername(), std::string(kMarker.size() + 7, '\0'));

    ZemvoProtoWipe::wipe(body);
    QCOMPARE(body.ByteSizeLong(), size_t(0));
}

void ZemvoProtoWipeTest::defaultsStayIntact()
{
    // A text left unset reads the schema's default "Error", shared by every
    // message: wiping must not reach it.
    MessageBody body;
    body.mutable_text()->add_mentionlist()->set_userid("x");
    QCOMPARE(body.text().text(), std::string("Error"));
    ZemvoProtoWipe::wipe(body);
    QCOMPARE(MessageBody_Text().text(), std::string("Error"));
    MessageBody other;
    other.mutable_text();
    QCOMPARE(other.text().text(), std::string("Error"));
}

QTEST_GUILESS_MAIN(ZemvoProtoWipeTest)
#include "ZemvoProtoWipeTest.moc"
