// File content: what is written when, what readers take, names without
// right-to-left overrides, times in seconds, and the key form.
#include "ZemvoFileContent.h"

#include <QRegularExpression>
#include <QtTest>

// Moves file details between ZemvoFileFields and the protobuf file message and checks both
// directions separately. The write tests look at field presence as well as values, since a field
// set to zero and a field left out differ for the receiver. The read tests build the message by
// hand, so they can hold combinations that write is not shown to produce, such as a GUID without a
// key. Key parsing, key building and GUID creation are called directly. Most cases are table
// driven: a _data slot fills the rows and the slot of the same name runs once per row.
class ZemvoFileContentTest : public QObject
{
    Q_OBJECT

private slots:
    void writeShare();
    void writeVoiceMemo();
    void userTimePairs_data();
    void userTimePairs();
    void readWithoutMetadata();
    void readLocation_data();
    void readLocation();
    void times_data();
    void times();
    void names_data();
    void names();
    void keys_data();
    void keys();
    void malformedKeyHasNoLocation_data();
    void malformedKeyHasNoLocation();
    void uploadGuid();
    void unknownFieldsSurviveVaultCopy();
};

void ZemvoFileContentTest::writeShare()
{
    ZemvoFileFields fields;
    fields.mimeType = "image/png";
    fields.name = "cat.png";
    fields.size = 0;
    // Each entry is GUID, domain and key, with the key 33 bytes long: one cipher byte and 32 key
    // bytes. Two entries are needed to show that the second is not written.
    fields.locations = {{"GUID-1", "eu", QByteArray(33, 'k')}, {"GUID-2", "us", QByteArray(33, 'j')}};
    fields.uploadedByUser = "hash-me";
    fields.uploadedTimestamp = 1700000000;
    fields.isImage = true;
    fields.isAudio = true; // an image never also carries audio data
    MessageBody_File file;
    ZemvoFileContent::write(file, fields);
    const MessageBody_File_Metadata &meta = file.filemetadata();
    // Size and hash are present although the size is 0 and the hash was never set, while the
    // equally unset comment is left out.
    QVERIFY(meta.has_mimetype() && meta.has_name() && meta.has_size() && meta.has_filehash());
    QVERIFY(!meta.has_comment());
    QCOMPARE(meta.guid(), std::string("GUID-1")); // the first location only
    QCOMPARE(meta.domain(), std::string("eu"));
    QVERIFY(file.has_imagemetadata() && !file.has_audiometadata());
    QVERIFY(file.imagemetadata().has_width() && file.imagemetadata().has_height()); // also when 0
    QVERIFY(!file.imagemetadata().has_screenshotmeta());
    // The uploader and the upload time are written because both were given; the pair tests below
    // cover the half-filled cases for pins and modifications.
    QVERIFY(meta.has_uploadedbyuser() && meta.has_uploadedtimestamp());
}

void ZemvoFileContentTest::writeVoiceMemo()
{
    ZemvoFileFields fields;
    fields.mimeType = "audio/x-wav";
    fields.isAudio = true;
    fields.durationMs = 4200;
    MessageBody_File file;
    ZemvoFileContent::write(file, fields);
    QVERIFY(!file.has_imagemetadata());
    // The duration goes out in milliseconds just as it was given, unlike the timestamps, which
    // read converts to seconds.
    QCOMPARE(file.audiometadata().duration(), Q_UINT64_C(4200));
    // Without a location all three of its fields stay absent; empty strings in their place would
    // look like a location to a check on presence.
    QVERIFY(!file.filemetadata().has_guid() && !file.filemetadata().has_key() && !file.filemetadata().has_domain());
    QVERIFY(!file.filemetadata().has_uploadedbyuser());
}

void ZemvoFileContentTest::userTimePairs_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<quint64>("time");
    QTest::addColumn<bool>("written");
    QTest::newRow("both") << "hash" << quint64(1700000000) << true;
    // Half a pair is worth nothing to a reader, so an empty user or a zero time suppresses both
    // fields.
    QTest::newRow("no user") << "" << quint64(1700000000) << false;
    QTest::newRow("no time") << "hash" << quint64(0) << false;
}

void ZemvoFileContentTest::userTimePairs()
{
    QFETCH(QString, user);
    QFETCH(quint64, time);
    QFETCH(bool, written);
    ZemvoFileFields fields;
    fields.pinnedByUser = user;
    fields.pinnedTimestamp = time;
    fields.modifiedByUser = user;
    fields.modifiedTimestamp = time;
    MessageBody_File file;
    ZemvoFileContent::write(file, fields);
    const MessageBody_File_Metadata &meta = file.filemetadata();
    // The same input fills two pairs, pinned and modified, so one row checks that both follow the
    // rule.
    QCOMPARE(meta.has_pinnedbyuser(), written);
    QCOMPARE(meta.has_pinnedtimestamp(), written);
    QCOMPARE(meta.has_modifiedbyuser(), written);
    QCOMPARE(meta.has_modifiedtimestamp(), written);
}

void ZemvoFileContentTest::readWithoutMetadata()
{
    MessageBody_File file;
    // No metadata is set, so the protobuf getters hand out default values. The read must turn
    // these into empty fields and no location, not into a single empty one.
    const ZemvoFileFields fields = ZemvoFileContent::read(file);
    QVERIFY(fields.name.isEmpty() && fields.mimeType.isEmpty() && fields.fileHash.isEmpty());
    QCOMPARE(fields.size, quint64(0));
    QVERIFY(fields.locations.isEmpty());
    QVERIFY(!fields.isImage && !fields.isAudio);
}

void ZemvoFileContentTest::readLocation_data()
{
    QTest::addColumn<bool>("guid");
    QTest::addColumn<bool>("key");
    QTest::addColumn<bool>("domain");
    QTest::addColumn<int>("locations");
    QTest::newRow("all three") << true << true << true << 1;
    // The domain is optional, but the GUID and the key are both required for a location to be
    // listed.
    QTest::newRow("no domain") << true << true << false << 1;
    QTest::newRow("no key") << true << false << true << 0;
    QTest::newRow("no guid") << false << true << true << 0;
}

void ZemvoFileContentTest::malformedKeyHasNoLocation_data()
{
    QTest::addColumn<QByteArray>("key");
    // The length is right here, but 'k' is 107 and the accepted cipher bytes are 0 and 1.
    QTest::newRow("unknown cipher byte") << QByteArray(33, 'k');
    // One byte short: after the cipher byte just 31 key bytes remain, though the cipher byte
    // itself is acceptable.
    QTest::newRow("too short") << QByteArray(32, '\0');
    QTest::newRow("empty") << QByteArray();
}

void ZemvoFileContentTest::malformedKeyHasNoLocation()
{
    QFETCH(QByteArray, key);
    MessageBody_File file;
    file.mutable_filemetadata()->set_guid("G");
    file.mutable_filemetadata()->set_key(key.toStdString());
    QVERIFY(ZemvoFileContent::read(file).locations.isEmpty());
}

void ZemvoFileContentTest::readLocation()
{
    QFETCH(bool, guid);
    QFETCH(bool, key);
    QFETCH(bool, domain);
    QFETCH(int, locations);
    MessageBody_File file;
    MessageBody_File_Metadata *meta = file.mutable_filemetadata();
    if (guid)
        meta->set_guid("G");
    // The key has to be well formed, a known cipher byte plus 32 bytes. With a malformed one, the
    // rows that expect a location would fail for a reason other than the field they leave out.
    if (key)
        meta->set_key(std::string(33, '\0'));
    if (domain)
        meta->set_domain("d");
    const ZemvoFileFields fields = ZemvoFileContent::read(file);
    QCOMPARE(fields.locations.size(), locations);
    // Guarded because first() must not be called on an empty list, which is what two of the rows
    // expect.
    if (locations)
        QCOMPARE(fields.locations.first().domain, domain ? QString("d") : QString());
}

void ZemvoFileContentTest::times_data()
{
    QTest::addColumn<quint64>("wire");
    QTest::addColumn<quint64>("seconds");
    QTest::newRow("seconds") << quint64(1700000000) << quint64(1700000000);
    // Above the threshold the value is divided by 1000 and the remainder dropped: 1700000000999
    // becomes 1700000000, not rounded up to 1700000001.
    QTest::newRow("milliseconds") << quint64(1700000000999) << quint64(1700000000);
    // The comparison is strict. The threshold itself counts as seconds and passes unchanged, while
    // one more is taken as milliseconds and gives 1546300800.
    QTest::newRow("threshold itself") << quint64(1546300800000) << quint64(1546300800000);
    QTest::newRow("one past") << quint64(1546300800001) << quint64(1546300800);
    QTest::newRow("zero") << quint64(0) << quint64(0);
}

void ZemvoFileContentTest::times()
{
    QFETCH(quint64, wire);
    QFETCH(quint64, seconds);
    MessageBody_File file;
    file.mutable_filemetadata()->set_uploadedtimestamp(wire);
    file.mutable_filemetadata()->set_modifiedtimestamp(wire);
    const ZemvoFileFields fields = ZemvoFileContent::read(file);
    QCOMPARE(fields.uploadedTimestamp, seconds);
    QCOMPARE(fields.modifiedTimestamp, seconds);
}

void ZemvoFileContentTest::names_data()
{
    // Built from its code point because the character is invisible in an editor and would reorder
    // the source line around it.
    const QString rlo(QChar(0x202E));
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filtered");
    QTest::addColumn<int>("removals");
    QTest::newRow("plain") << "report.pdf" << "report.pdf" << 0;
    // With the override in place a viewer would show this name as "invoiceexe.pdf", since the part
    // after it is drawn from right to left. Without it the real .exe ending is visible.
    QTest::newRow("spoofed extension") << "invoice" + rlo + "fdp.exe" << "invoicefdp.exe" << 1;
    // One line per name, not per character: a hostile name cannot flood the log.
    QTest::newRow("only overrides") << rlo + rlo << "" << 1;
    // 5000 overrides still give one warning, so the removals column counts log lines per call and
    // not characters removed.
    QTest::newRow("many overrides") << QString("a" + rlo).repeated(5000) << QString("a").repeated(5000) << 1;
}

void ZemvoFileContentTest::names()
{
    QFETCH(QString, name);
    QFETCH(QString, filtered);
    QFETCH(int, removals);
    // One announcement covers one message, so it is made once for write here and again for read
    // below.
    for (int i = 0; i < removals; ++i)
        QTest::ignoreMessage(QtWarningMsg, "FILTERING ILLEGAL CHARACTER: RLO (U+202E)");
    ZemvoFileFields fields;
    fields.name = name;
    MessageBody_File file;
    ZemvoFileContent::write(file, fields);
    QCOMPARE(QString::fromStdString(file.filemetadata().name()), filtered);
    // A received name is filtered again.
    file.mutable_filemetadata()->set_name(name.toStdString());
    // The raw name was set directly on the message, past the filter in write, so the second round
    // of warnings can only come from read.
    for (int i = 0; i < removals; ++i)
        QTest::ignoreMessage(QtWarningMsg, "FILTERING ILLEGAL CHARACTER: RLO (U+202E)");
    QCOMPARE(ZemvoFileContent::read(file).name, filtered);
}

void ZemvoFileContentTest::keys_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("cipher");
    // 32 different bytes in rising order, so a key cut out one position too early or too late
    // would not compare equal.
    const QByteArray bytes = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    QTest::newRow("gcm") << QByteArray(1, '\0') + bytes << true << 0;
    QTest::newRow("ctr") << QByteArray(1, '\1') + bytes << true << 1;
    // Bytes after the first 33 are ignored instead of making the key invalid.
    QTest::newRow("longer: first 32 used") << QByteArray(1, '\0') + bytes + "extra" << true << 0;
    QTest::newRow("short") << QByteArray(1, '\0') + bytes.left(31) << false << 0;
    QTest::newRow("unknown cipher") << QByteArray(1, '\2') + bytes << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
}

void ZemvoFileContentTest::keys()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, valid);
    QFETCH(int, cipher);
    // Starts as CTR on purpose: in the rows that expect GCM the check passes only if parseKey
    // really writes the output.
    ZemvoFileContent::Cipher parsedCipher = ZemvoFileContent::CipherAesCtr;
    QByteArray keyBytes;
    QCOMPARE(ZemvoFileContent::parseKey(key, &parsedCipher, &keyBytes), valid);
    // After a failed parse the outputs are not looked at, so callers should not rely on what they
    // hold.
    if (!valid)
        return;
    QCOMPARE(int(parsedCipher), cipher);
    QCOMPARE(keyBytes, key.mid(1, 32));
    // Building the key again gives the canonical 33 bytes; for the longer row that is the input
    // without "extra".
    QCOMPARE(ZemvoFileContent::makeKey(parsedCipher, keyBytes), key.left(33));
}

void ZemvoFileContentTest::uploadGuid()
{
    const QString guid = ZemvoFileContent::newUploadGuid();
    // Upper-case hex in groups of 8-4-4-4-12 with no braces. The anchors make any added character
    // fail the match.
    QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(guid).hasMatch());
    QVERIFY(guid != ZemvoFileContent::newUploadGuid());
    // makeKey insists on full-length key bytes: 31 give an empty result, neither padded nor
    // shortened.
    QVERIFY(ZemvoFileContent::makeKey(ZemvoFileContent::CipherAesGcm, QByteArray(31, 'x')).isEmpty());
}

void ZemvoFileContentTest::unknownFieldsSurviveVaultCopy()
{
    // Field 40 inside Metadata, as a newer sender might write it.
    const std::string wire = std::string("\x0a\x05\xc2\x02\x02hi", 7);
    MessageBody_File received;
    // 0x0a 0x05 opens field 1 with 5 bytes. Inside, 0xc2 0x02 decodes to 66 + 2 * 128 = 322 = 40 *
    // 8 + 2, so field 40 with a length, then length 2 and "hi".
    QVERIFY(received.ParseFromString(wire));
    MessageBody_File pinned;
    pinned.CopyFrom(received);
    // The change is made in the same submessage that holds the unknown field, where rebuilding it
    // from known fields alone would lose that data.
    pinned.mutable_filemetadata()->set_pinnedbyuser("h");
    MessageBody_File again;
    QVERIFY(again.ParseFromString(pinned.SerializeAsString()));
    // The added pin changes the length of the submessage, so the whole wire cannot be compared and
    // just the unknown field is searched for.
    QVERIFY(again.SerializeAsString().find("\xc2\x02\x02hi") != std::string::npos);
}

QTEST_GUILESS_MAIN(ZemvoFileContentTest)
#include "ZemvoFileContentTest.moc"
