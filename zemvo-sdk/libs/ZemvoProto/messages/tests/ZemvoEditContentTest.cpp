// Text edits, link previews and live-location updates applied to stored
// bodies; location messages.
#include "ZemvoEditContent.h"
#include "ZemvoLocationContent.h"

#include <QtTest>

// Builds edit bodies, applies them to stored bodies held in memory, and checks the returned
// result, the fields that change and the fields that must stay as they were. QtTest runs the
// private slots as tests, and a slot ending in _data supplies rows to the slot it is named after;
// textBody is kept out of the slots so that it stays a plain helper. No message is shared between
// tests. An expected warning is announced before the call that logs it, and QtTest fails a test
// whose announced message never arrives, so the log texts are part of what is checked.
class ZemvoEditContentTest : public QObject
{
    Q_OBJECT

private slots:
    void buildContentEdit();
    void buildEdit();
    void kinds_data();
    void kinds();
    void applyContentEdit();
    void applyLinkPreview();
    void editOfNonTextChangesNothing();
    void locationUpdate();
    void newLocation();

private:
    static MessageBody textBody(const char *text);
};

MessageBody ZemvoEditContentTest::textBody(const char *text)
{
    MessageBody body;
    body.set_senderusername("ann");
    body.mutable_text()->set_text(text);
    return body;
}

void ZemvoEditContentTest::buildContentEdit()
{
    MessageBody_Text text;
    text.set_text("fixed");
    MessageBody edit;
    QVERIFY(ZemvoEditContent::buildContentEdit(edit, "m1", &text));
    QCOMPARE(edit.editcontent().messageid(), std::string("m1"));
    QVERIFY(edit.has_iscontentedited() && edit.iscontentedited());
    // The builder sets the time to an explicit 0; the real time arrives later as an argument of
    // applyTextEdit.
    QVERIFY(edit.has_edittimestamp() && edit.edittimestamp() == 0);
    // As sent: both present on the wire (tags 88 and 144 1).
    const std::string wire = edit.SerializeAsString();
    // 0x58 is 88 = 11 * 8 + 0, so field 11 as a varint, followed by the value 0. The length 2 is
    // passed because the string would otherwise end at the zero byte and the search would match a
    // lone 0x58.
    QVERIFY(wire.find(std::string("\x58\x00", 2)) != std::string::npos);
    // The tag takes two bytes: 0x90 0x01 decodes to 16 + 1 * 128 = 144 = 18 * 8, field 18 as a
    // varint, and the last byte is the value true.
    QVERIFY(wire.find(std::string("\x90\x01\x01", 3)) != std::string::npos);

    MessageBody empty;
    QTest::ignoreMessage(QtWarningMsg,
                         "EDIT CONTENT MESSAGE: Invalid edit message data, cannot create edit message.");
    // A null text makes the builder return false, yet the body is not left untouched: it already
    // holds an edit with the message ID and no text. A caller has to go by the return value, not
    // by has_editcontent().
    QVERIFY(!ZemvoEditContent::buildContentEdit(empty, "m2", nullptr));
    QVERIFY(empty.has_editcontent() && !empty.editcontent().has_text());
    QCOMPARE(empty.editcontent().messageid(), std::string("m2"));
}

void ZemvoEditContentTest::buildEdit()
{
    MessageBody edit;
    QTest::ignoreMessage(QtWarningMsg, "EDIT MESSAGE: Invalid edit message data, cannot create edit message.");
    QVERIFY(!ZemvoEditContent::buildEdit(edit, "m1", nullptr, nullptr));
    // With neither a preview nor a location the edit member exists but its oneof is unset, the
    // same shape that kindOf reports as Invalid.
    QVERIFY(edit.has_edit() && edit.edit().content_case() == MessageBody_Edit::CONTENT_NOT_SET);
    MessageBody_Location location;
    location.set_latitude(1.5);
    // The body left over from the failed call is used again, so a later successful build has to
    // fill in what the first one left open.
    QVERIFY(ZemvoEditContent::buildEdit(edit, "m1", nullptr, &location));
    QCOMPARE(edit.edit().content_case(), MessageBody_Edit::kLocation);
    QVERIFY(!edit.has_iscontentedited());
}

void ZemvoEditContentTest::kinds_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("warning");
    // Kinds travel as int so that the table needs no metatype for the enum.
    QTest::newRow("content edit") << 0 << int(ZemvoEditContent::Kind::ContentEdit) << "";
    QTest::newRow("content edit without text") << 1 << int(ZemvoEditContent::Kind::Invalid)
                                               << "EDIT CONTENT MESSAGE: Editing invalid/unsupported message type.";
    QTest::newRow("link preview") << 2 << int(ZemvoEditContent::Kind::LinkPreview) << "";
    QTest::newRow("location") << 3 << int(ZemvoEditContent::Kind::LocationUpdate) << "";
    QTest::newRow("edit without member") << 4 << int(ZemvoEditContent::Kind::Invalid)
                                         << "EDIT MESSAGE: Editing invalid/unsupported message type.";
}

void ZemvoEditContentTest::kinds()
{
    QFETCH(int, which);
    QFETCH(int, kind);
    QFETCH(QString, warning);
    MessageBody edit;
    // Calling a mutable_ accessor is enough to mark a submessage as present, so these bodies
    // differ in which member is set and not in its content. Cases 1 and 4 set just the ID and
    // leave the content out, which is what makes them Invalid.
    switch (which) {
    case 0: edit.mutable_editcontent()->mutable_text(); break;
    case 1: edit.mutable_editcontent()->set_messageid("m"); break;
    case 2: edit.mutable_edit()->mutable_linkpreview(); break;
    case 3: edit.mutable_edit()->mutable_location(); break;
    default: edit.mutable_edit()->set_messageid("m"); break;
    }
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    QCOMPARE(int(ZemvoEditContent::kindOf(edit)), kind);
    // The ID is read even from an edit of Invalid kind: cases 1 and 4 give "m". The other three
    // never set one and give an empty string.
    QCOMPARE(ZemvoEditContent::targetMessageID(edit), QString(which == 0 || which == 2 || which == 3 ? "" : "m"));
}

void ZemvoEditContentTest::applyContentEdit()
{
    MessageBody target = textBody("tpyo");
    MessageBody_Text text;
    text.set_text("typo");
    text.add_mentionlist()->set_userid("h");
    MessageBody edit;
    ZemvoEditContent::buildContentEdit(edit, "m1", &text);
    // The edit carries time 0, so the time found in the target afterwards can only come from the
    // third argument.
    QCOMPARE(ZemvoEditContent::applyTextEdit(target, edit, 1600000000000250),
             ZemvoEditContent::Result::Applied);
    QCOMPARE(target.text().text(), std::string("typo"));
    QCOMPARE(target.text().mentionlist_size(), 1);
    QVERIFY(target.iscontentedited());
    QCOMPARE(target.edittimestamp(), Q_UINT64_C(1600000000000250));
    // Fields outside the text survive: the edit has no sender, and the stored one is not cleared.
    QCOMPARE(target.senderusername(), std::string("ann"));
}

void ZemvoEditContentTest::applyLinkPreview()
{
    MessageBody target = textBody("see https://example.org/");
    MessageBody_Text preview;
    preview.set_text("see https://example.org/");
    preview.add_links()->set_pagetitle("Example");
    preview.mutable_linkimagemeta()->set_guid("G");
    MessageBody edit;
    ZemvoEditContent::buildEdit(edit, "m1", &preview, nullptr);
    QCOMPARE(ZemvoEditContent::applyTextEdit(target, edit, 99), ZemvoEditContent::Result::Applied);
    QCOMPARE(target.text().links(0).pagetitle(), std::string("Example"));
    QCOMPARE(target.text().linkimagemeta().guid(), std::string("G"));
    // A preview is no edit of the content.
    QVERIFY(!target.has_iscontentedited());
    // The 99 passed in is dropped for a preview, whereas a content edit stores its time.
    QVERIFY(!target.has_edittimestamp());
}

void ZemvoEditContentTest::editOfNonTextChangesNothing()
{
    MessageBody target;
    target.mutable_file()->mutable_filemetadata()->set_name("a.pdf");
    // Comparing the serialised bytes covers every field at once, including any the edit might have
    // added by accident.
    const std::string before = target.SerializeAsString();
    MessageBody_Text text;
    MessageBody edit;
    ZemvoEditContent::buildContentEdit(edit, "m1", &text);
    QCOMPARE(ZemvoEditContent::applyTextEdit(target, edit, 5), ZemvoEditContent::Result::TargetNotText);
    QCOMPARE(target.SerializeAsString(), before);

    MessageBody location;
    location.mutable_edit()->mutable_location();
    QTest::ignoreMessage(QtWarningMsg, "EDIT MESSAGE: Ignored, could not extract text information for edit.");
    // The target is still a file here, yet the answer is NotApplicable and not TargetNotText, so
    // the kind of the edit is judged before the kind of the target.
    QCOMPARE(ZemvoEditContent::applyTextEdit(target, location, 5), ZemvoEditContent::Result::NotApplicable);
    QCOMPARE(target.SerializeAsString(), before);
}

void ZemvoEditContentTest::locationUpdate()
{
    MessageBody target;
    // The stored share starts out with a positive end time, so the later check that it is no
    // longer live tests the update and not the starting state.
    ZemvoLocationContent::build(target, 52.5, 13.4, 1000 + ZemvoLocationContent::LiveShareSeconds);
    MessageBody_Location update;
    update.set_latitude(52.6);
    update.set_longitude(13.5);
    update.set_shareexpiration(ZemvoLocationContent::StopSharing);
    MessageBody edit;
    ZemvoEditContent::buildEdit(edit, "m1", nullptr, &update);
    QCOMPARE(ZemvoEditContent::applyLocationUpdate(target, edit, 777), ZemvoEditContent::Result::Applied);
    QCOMPARE(target.location().latitude(), 52.6);
    // The stop value replaces the stored end time as it is. Taking the larger of the two, as
    // mergedExpiration does with its sample values, would keep the old end and the share would
    // never stop.
    QCOMPARE(target.location().shareexpiration(), qint64(-1));
    QVERIFY(!ZemvoLocationContent::isLiveShare(target.location()));
    // Unlike a link preview, a location update does stamp the time of the edit.
    QCOMPARE(target.edittimestamp(), Q_UINT64_C(777));

    MessageBody text = textBody("not a location");
    QTest::ignoreMessage(QtWarningMsg,
                         "EDIT MESSAGE: Error, could not extract location from cached body, changes won't be persisted!");
    QCOMPARE(ZemvoEditContent::applyLocationUpdate(text, edit, 777), ZemvoEditContent::Result::TargetNotLocation);
    // The refused update leaves no time behind either, so the text body is not marked as edited.
    QVERIFY(!text.has_edittimestamp());
    QTest::ignoreMessage(QtWarningMsg, "EDIT MESSAGE: Ignored, could not extract location information for edit.");
    // The text body now stands in the edit position. It has no edit member, so the call is refused
    // although the target is a proper location.
    QCOMPARE(ZemvoEditContent::applyLocationUpdate(target, text, 1), ZemvoEditContent::Result::NotApplicable);
}

void ZemvoEditContentTest::newLocation()
{
    MessageBody body;
    ZemvoLocationContent::build(body, -33.9, 151.2, 0);
    // Zero values are written explicitly: both the edit time and the expiration are present, and
    // an expiration of 0 means a plain location, not a live share.
    QVERIFY(body.has_edittimestamp() && body.edittimestamp() == 0);
    QVERIFY(body.location().has_shareexpiration());
    QVERIFY(!ZemvoLocationContent::isLiveShare(body.location()));
    // A share started at 1000 ends at 8200, which is 7200 later.
    QCOMPARE(ZemvoLocationContent::liveShareEnd(1000), qint64(8200));
    // The later end wins whichever side it comes from, hence the same pair in both orders.
    QCOMPARE(ZemvoLocationContent::mergedExpiration(9000, 8200), qint64(9000));
    QCOMPARE(ZemvoLocationContent::mergedExpiration(8200, 9000), qint64(9000));
    QCOMPARE(ZemvoLocationContent::displayText(), QString("I sent my location:"));
}

// Guiless gives the test a core application without a window system. The .moc include that follows
// is needed because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(ZemvoEditContentTest)
#include "ZemvoEditContentTest.moc"
