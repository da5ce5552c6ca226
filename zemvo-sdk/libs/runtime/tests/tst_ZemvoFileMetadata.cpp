/*
 * Pins down the conversion between the protobuf message MessageBody_File and the structs
 * ZemvoFileMetadata and FileInfo. Read tests fill a message by hand and look at the struct; write
 * tests fill the struct and look mostly at the has_ functions, since whether a field is present
 * counts as much as its value. Some tests pass through serialized bytes, which brings unknown
 * fields into play. The last two leave the conversion and cover the cached display names, whose
 * resolver is process-wide, and the flags of message content.
 */
#include "ZemvoFileMetadata.h"
#include "ZemvoMessageMetadata.h"

#include "MessageBody.pb.h"

#include <QProcess>
#include <QTest>

// Metadata converted both ways; what is written is also read back by an
// independent decoder (protoc --decode) from the schema file itself.
class TestZemvoFileMetadata : public QObject
{
    Q_OBJECT

private slots:
    void timestamps_data();
    void timestamps();
    void readFillsEveryField();
    void cloudLocationNeedsGuidAndKey();
    void writeSkipsIncompletePeople();
    void writeKeepsImageOverAudio();
    void writeCarriesTheFirstLocationOnly();
    void readWithoutMetadataIsEmpty();
    void undeclaredFieldsSurviveARewrite();
    void roundTripThroughBytes();
    void writtenBytesDecodeWithProtoc();
    void displayNamesAreResolvedOnce();
    void messageContent();
};

// Person times in milliseconds (past the start of 2019 in ms) become seconds.
void TestZemvoFileMetadata::timestamps_data()
{
    QTest::addColumn<quint64>("stored");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("seconds") << quint64(1700000000) << qint64(1700000000);
    // The comparison is strict: the threshold itself still passes as seconds, and the next higher
    // value, 1546300800001, is divided by 1000 with the remainder dropped, which gives 1546300800.
    QTest::newRow("at the threshold") << quint64(1546300800000ULL) << qint64(1546300800000LL);
    QTest::newRow("one ms past") << quint64(1546300800001ULL) << qint64(1546300800);
    QTest::newRow("milliseconds") << quint64(1700000000123ULL) << qint64(1700000000);
}

void TestZemvoFileMetadata::timestamps()
{
    QFETCH(quint64, stored);
    QFETCH(qint64, expected);
    MessageBody_File file;
    file.mutable_filemetadata()->set_pinnedtimestamp(stored);
    file.mutable_filemetadata()->set_uploadedtimestamp(stored);
    file.mutable_filemetadata()->set_modifiedtimestamp(stored);
    ZemvoFileMetadata m;
    readFileMetadata(m, file);
    QCOMPARE(m.pinnedAt, expected);
    QCOMPARE(m.uploadedAt, expected);
    QCOMPARE(m.modifiedAt, expected);
}

void TestZemvoFileMetadata::readFillsEveryField()
{
    MessageBody_File file;
    auto *meta = file.mutable_filemetadata();
    meta->set_name("re\xe2\x80\xaepdf.exe"); // U+202E hides the real extension
    meta->set_mimetype("application/pdf");
    meta->set_size(1234);
    meta->set_comment("c");
    meta->set_guid("g");
    // The length is passed because the key begins with a NUL byte, at which a plain literal would
    // end.
    meta->set_key(std::string("\x00\x01", 2));
    meta->set_domain("d");
    meta->set_filehash("h");
    meta->set_uploadedbyuser("u");
    file.mutable_imagemetadata()->set_width(0x100000007ULL); // low 32 bits kept
    file.mutable_imagemetadata()->set_height(20);
    // Calling the mutable accessor is enough to make the empty submessage present, and its
    // presence alone marks a screenshot.
    file.mutable_imagemetadata()->mutable_screenshotmeta();
    ZemvoCore::FileInfo entry;
    // A leftover from earlier use, to show that reading resets the index to -1.
    entry.index = 5;
    readFileMessageMetadata(entry, file);
    QCOMPARE(entry.name, QStringLiteral("repdf.exe"));
    QCOMPARE(entry.index, -1);
    const ZemvoFileMetadata &m = entry.metadata;
    QCOMPARE(m.mimeType, QStringLiteral("application/pdf"));
    QCOMPARE(m.size, qint64(1234));
    QCOMPARE(m.cloudLocations.size(), 1);
    QCOMPARE(m.cloudLocations[0].key, QByteArray("\x00\x01", 2));
    QCOMPARE(m.cloudLocations[0].domain, QStringLiteral("d"));
    // The message carries no state; the reader itself gives the location this value.
    QCOMPARE(m.cloudLocations[0].state, 1);
    QVERIFY(m.hasImageData && m.isScreenshot && !m.hasAudioData);
    QCOMPARE(m.imageWidth, 7);
    QCOMPARE(m.uploadedBy, QStringLiteral("u"));
}

void TestZemvoFileMetadata::cloudLocationNeedsGuidAndKey()
{
    MessageBody_File file;
    file.mutable_filemetadata()->set_guid("g");
    ZemvoFileMetadata m;
    readFileMetadata(m, file);
    // A guid without a key adds no location at all, so a half-filled one never appears in the
    // list.
    QVERIFY(m.cloudLocations.isEmpty());
}

void TestZemvoFileMetadata::writeSkipsIncompletePeople()
{
    ZemvoFileMetadata m;
    m.uploadedBy = "uploader";
    // A person is written only together with a time. The uploader has a name but no time and loses
    // both fields, while the pinner has both and is written.
    m.uploadedAt = 0;
    m.pinnedBy = "pinner";
    m.pinnedAt = 1700000000;
    MessageBody_File file;
    writeFileMetadata(m, &file);
    QVERIFY(!file.filemetadata().has_uploadedbyuser());
    QVERIFY(!file.filemetadata().has_uploadedtimestamp());
    QCOMPARE(file.filemetadata().pinnedtimestamp(), quint64(1700000000));
    QVERIFY(!file.filemetadata().has_comment()); // empty comments are not written
    // Hash and size are written although neither was set above, unlike the comment.
    QVERIFY(file.filemetadata().has_filehash() && file.filemetadata().has_size());
}

void TestZemvoFileMetadata::writeKeepsImageOverAudio()
{
    ZemvoFileMetadata m;
    // With both flags set the image wins and the audio part is left out whole, its duration of 9
    // included.
    m.hasImageData = m.hasAudioData = true;
    m.imageWidth = 3;
    m.audioDuration = 9;
    MessageBody_File file;
    writeFileMetadata(m, &file);
    QVERIFY(file.has_imagemetadata());
    QVERIFY(!file.has_audiometadata());
}

// A share names the first of its locations; an image keeps its size also
// when it is 0; a voice memo without a location writes none of its fields.
void TestZemvoFileMetadata::writeCarriesTheFirstLocationOnly()
{
    ZemvoFileMetadata share;
    share.mimeType = "image/png";
    // The braces give guid, domain, key and state, in this order.
    share.cloudLocations = {{"GUID-1", "eu", QByteArray(33, 'k'), 0}, {"GUID-2", "us", QByteArray(33, 'j'), 0}};
    share.hasImageData = true;
    MessageBody_File file;
    writeFileMetadata(share, &file);
    QCOMPARE(file.filemetadata().guid(), std::string("GUID-1"));
    QCOMPARE(file.filemetadata().domain(), std::string("eu"));
    QVERIFY(file.imagemetadata().has_width() && file.imagemetadata().has_height());
    // The submessage has to be absent and not merely empty, since the reader takes its presence
    // for a screenshot.
    QVERIFY(!file.imagemetadata().has_screenshotmeta());

    ZemvoFileMetadata memo;
    memo.mimeType = "audio/x-wav";
    memo.hasAudioData = true;
    memo.audioDuration = 4200;
    MessageBody_File memoFile;
    writeFileMetadata(memo, &memoFile);
    QVERIFY(!memoFile.has_imagemetadata());
    // QCOMPARE wants the same type on both sides, hence the unsigned 64-bit constant to match the
    // getter.
    QCOMPARE(memoFile.audiometadata().duration(), Q_UINT64_C(4200));
    const MessageBody_File_Metadata &meta = memoFile.filemetadata();
    QVERIFY(!meta.has_guid() && !meta.has_key() && !meta.has_domain() && !meta.has_uploadedbyuser());
}

void TestZemvoFileMetadata::readWithoutMetadataIsEmpty()
{
    ZemvoCore::FileInfo entry;
    // Nothing is set in this message. Protobuf getters return default instances for absent
    // submessages, so the reader ends up with empty values and without locations.
    readFileMessageMetadata(entry, MessageBody_File());
    QVERIFY(entry.name.isEmpty() && entry.metadata.mimeType.isEmpty() && entry.metadata.fileHash.isEmpty());
    QCOMPARE(entry.metadata.size, qint64(0));
    QVERIFY(entry.metadata.cloudLocations.isEmpty());
    QVERIFY(!entry.metadata.hasImageData && !entry.metadata.hasAudioData);
}

// A file pinned again is the received one with the pinner written into
// it: what a newer sender put in the metadata goes along.
void TestZemvoFileMetadata::undeclaredFieldsSurviveARewrite()
{
    // Field 40 inside Metadata, as a newer sender might write it.
    const std::string wire = std::string("\x0a\x05\xc2\x02\x02hi", 7);
    MessageBody_File received;
    QVERIFY(received.ParseFromString(wire));
    ZemvoFileMetadata m;
    readFileMetadata(m, received);
    m.pinnedBy = "h";
    m.pinnedAt = 1700000000;
    MessageBody_File pinned;
    // The struct has no place for the unknown field, so it survives only through this copy. The
    // writer then has to set its fields inside the existing metadata; clearing that first would
    // lose the field.
    pinned.CopyFrom(received);
    writeFileMetadata(m, &pinned);
    MessageBody_File again;
    QVERIFY(again.ParseFromString(pinned.SerializeAsString()));
    QCOMPARE(again.filemetadata().pinnedbyuser(), std::string("h"));
    // The tag is 40 * 8 + 2 = 322, which as a varint is c2 02; the length 02 and the text follow.
    // Finding them again shows that the field was written out unchanged.
    QVERIFY(again.SerializeAsString().find("\xc2\x02\x02hi") != std::string::npos);
}

void TestZemvoFileMetadata::roundTripThroughBytes()
{
    ZemvoCore::FileInfo entry;
    entry.name = QString::fromUtf8("photo\u202E.jpg");
    ZemvoFileMetadata &m = entry.metadata;
    m.mimeType = "image/jpeg";
    m.size = 99;
    m.cloudLocations.append({"guid", "s3.test", QByteArray(32, '\x7f'), 0});
    m.fileHash = "abc";
    m.hasImageData = m.isScreenshot = true;
    m.imageWidth = 640;
    m.imageHeight = 480;
    m.modifiedBy = "mod";
    m.modifiedAt = 1700000001;
    MessageBody_File written;
    writeFileMessageMetadata(entry, &written);
    MessageBody_File parsed;
    QVERIFY(parsed.ParseFromString(written.SerializeAsString()));
    ZemvoCore::FileInfo back;
    readFileMessageMetadata(back, parsed);
    // The name does not come back as it went in: the direction override is dropped, at the latest
    // by the reader.
    QCOMPARE(back.name, QStringLiteral("photo.jpg"));
    QCOMPARE(back.metadata.cloudLocations[0].guid, QStringLiteral("guid"));
    QCOMPARE(back.metadata.cloudLocations[0].key, QByteArray(32, '\x7f'));
    QCOMPARE(back.metadata.imageHeight, 480);
    QVERIFY(back.metadata.isScreenshot);
    QCOMPARE(back.metadata.modifiedAt, qint64(1700000001));
}

void TestZemvoFileMetadata::writtenBytesDecodeWithProtoc()
{
    ZemvoCore::FileInfo entry;
    entry.name = "report.pdf";
    entry.metadata.mimeType = "application/pdf";
    entry.metadata.size = 4096;
    entry.metadata.hasAudioData = true;
    entry.metadata.audioDuration = 12;
    entry.metadata.uploadedBy = "hash1";
    entry.metadata.uploadedAt = 1700000000;
    MessageBody_File file;
    writeFileMessageMetadata(entry, &file);
    // The variable has to name the source tree; when it is unset, the path would start at the root
    // of the file system.
    const QString protoDir = qEnvironmentVariable("ZEMVO_SOURCE_DIR") + "/zemvo-sdk/libs/ZemvoProto/messages";
    QProcess protoc;
    protoc.start("protoc", {"--decode=MessageBody.File", "-I", protoDir, protoDir + "/MessageBody.proto"});
    QVERIFY(protoc.waitForStarted());
    protoc.write(QByteArray::fromStdString(file.SerializeAsString()));
    // protoc reads its input to the end, so with the channel left open it would wait until the
    // timeout.
    protoc.closeWriteChannel();
    QVERIFY(protoc.waitForFinished(30000));
    QCOMPARE(protoc.exitCode(), 0);
    const QString decoded = QString::fromUtf8(protoc.readAllStandardOutput());
    // The decoder prints the names as the schema spells them, hence uploadedByUser here but
    // uploadedbyuser in the C++ accessors.
    for (const char *expected : {"name: \"report.pdf\"", "mimetype: \"application/pdf\"", "size: 4096",
                                 "uploadedByUser: \"hash1\"", "uploadedTimestamp: 1700000000", "duration: 12"})
        QVERIFY2(decoded.contains(expected), qPrintable(decoded));
    QVERIFY(!decoded.contains("imageMetadata"));
}

void TestZemvoFileMetadata::displayNamesAreResolvedOnce()
{
    int lookups = 0;
    // The counter tells a cached name from a fresh lookup. The lambda refers to this local
    // variable, so the resolver is replaced by an empty one before the test ends.
    ZemvoFileMetadata::setUserDisplayNameResolver([&](const QString &hash) {
        ++lookups;
        return hash == "known" ? QStringLiteral("Ada") : QString();
    });
    ZemvoFileMetadata m;
    m.setUploadedByUser("known");
    QCOMPARE(m.uploadedByName(), QStringLiteral("Ada"));
    QCOMPARE(m.uploadedByName(), QStringLiteral("Ada"));
    QCOMPARE(lookups, 1);
    m.setUploadedByUser("other"); // a new uploader clears the cached name
    // The resolver does not know "other"; "Ada" here would be the name cached for the previous
    // uploader.
    QCOMPARE(m.uploadedByName(), QString());
    QCOMPARE(ZemvoFileMetadata::displayNameForUserHash(QString()), QString());
    // A time of 0 means not set and gives a null QDateTime, not the first second of 1970.
    m.pinnedAt = 0;
    QVERIFY(m.pinnedTime().isNull());
    m.setUploadedTime(QDateTime::fromSecsSinceEpoch(1700000000));
    QCOMPARE(m.uploadedAt, qint64(1700000000));
    ZemvoFileMetadata::setUserDisplayNameResolver({});
    registerFileInfoMetaTypes();
    QVERIFY(QMetaType::type("FileInfoList") != QMetaType::UnknownType);
    // Both spellings lead to one type id, so it makes no difference whether code names the type
    // with its namespace or without.
    QCOMPARE(QMetaType::type("ZemvoCore::FileInfo"), QMetaType::type("FileInfo"));
}

void TestZemvoFileMetadata::messageContent()
{
    ZemvoMessageMetadata content;
    content.addMention({nullptr, 0, 3, true, false});
    content.addMention({nullptr, 4, 8, false, false}); // flags are never cleared by later mentions
    QVERIFY(content.mentionsMe && !content.mentionsAll);
    // isEdit follows the id: a non-empty one turns it on, an empty one turns it off again.
    content.setEditMessageId("m1");
    QVERIFY(content.isEdit);
    content.setEditMessageId(QString());
    QVERIFY(!content.isEdit);
    content.addButton("dm", "Ask", QString(), 0, true, "hi", "send", "hash", "alias");
    content.addTableItem("a", "b", "r");
    ZemvoMessageLink link;
    link.url = "https://x.test";
    content.setLinks({link});
    content.setLinkImageGuid("g");
    // Resets mentionsMe but keeps the mentions it was derived from, so the flag says nothing about
    // the list after this call.
    content.clear();
    QVERIFY(!content.mentionsMe && content.buttons.isEmpty() && content.tableItems.isEmpty());
    QVERIFY(content.links.isEmpty() && content.linkImageGuid.isEmpty());
    QCOMPARE(content.mentions.size(), 2); // the mention list stays
}

QTEST_GUILESS_MAIN(TestZemvoFileMetadata)
#include "tst_ZemvoFileMetadata.moc"
