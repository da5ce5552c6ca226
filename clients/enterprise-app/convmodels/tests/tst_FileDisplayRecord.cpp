// How a file of a file message is shown: its type (by MIME type, image
// size, voice memo length and the network's automatic download size), its
// extension and readable texts, the storage fields and the preview box;
// and who uploaded, saved and changed it, and when.
#include "EnvironmentMgr.h"
#include "FileDisplayRecord.h"
#include "ZemvoProcessValues.h"

#include <QTest>

namespace {

// Builds the metadata by hand, without a file on disk. The defaults describe a stored file with
// neither picture nor sound, so a row passes only what its case turns on.
ZemvoCore::FileInfo file(const QString &name, const QString &mime, qint64 size, QSize image = {}, qint64 audioMs = 0,
                         bool stored = true)
{
    ZemvoCore::FileInfo info;
    info.name = name;
    info.metadata.mimeType = mime;
    info.metadata.size = size;
    // An omitted size is a default QSize, which is -1 by -1 and not valid. Such a file has no
    // image data, and its width and height below are both -1.
    info.metadata.hasImageData = image.isValid();
    info.metadata.imageWidth = image.width();
    info.metadata.imageHeight = image.height();
    // A length of 0 ms means no audio data at all, which is how "wav without length" differs from
    // a voice memo.
    info.metadata.hasAudioData = audioMs != 0;
    info.metadata.audioDuration = audioMs;
    // Without a location the file has no ID, domain or key to be fetched by; "voice memo not
    // stored" depends on this.
    if (stored) {
        ZemvoCloudLocation where;
        where.guid = QStringLiteral("0A1B2C3D-FILE");
        where.domain = QStringLiteral("files.example.org");
        where.key = QByteArray::fromHex("a0b1c2");
        info.metadata.cloudLocations = {where};
    }
    return info;
}

} // namespace

class tst_FileDisplayRecord : public QObject
{
    Q_OBJECT

private slots:
    // One environment serves the whole run, so a download limit set by one test is still there in
    // the next. A test whose result depends on the limit has to set it itself, as shownAs and
    // storageFieldsAndTexts do.
    void initTestCase() { m_environment = new EnvironmentMgr(ZemvoEditionEnterprise, true); }
    void cleanupTestCase() { delete m_environment; }
    void shownAs_data();
    void shownAs();
    void storageFieldsAndTexts();
    void extension_data();
    void extension();
    void userTimes_data();
    void userTimes();
    void userNamesAreLookedUpOnce();

private:
    // Owned here: made before the first test and deleted after the last.
    EnvironmentMgr *m_environment = nullptr;
};

void tst_FileDisplayRecord::shownAs_data()
{
    QTest::addColumn<ZemvoCore::FileInfo>("info");
    QTest::addColumn<qint64>("limit"); // -1: the network sets none
    QTest::addColumn<QString>("type");
    QTest::addColumn<QSize>("preview");
    QTest::addColumn<qint64>("audio");
    QTest::addColumn<QString>("previewImg");
    // The same ID that file() stores, so a row expecting it expects the file itself as the preview
    // picture.
    const QString guid = QStringLiteral("0A1B2C3D-FILE");
    const QString icon = FileDisplayRecord::genericFileIcon;
    // The picture is fitted into the 360 by 360 box with its proportions kept: 360 / 1200 = 0.3,
    // and 800 * 0.3 = 240.
    QTest::newRow("wide jpeg") << file("a.jpg", "image/jpeg", 1000, {1200, 800}) << qint64(-1) << "image"
                               << QSize(360, 240) << qint64(0) << guid;
    // Here the height is the tighter side: 360 / 900 = 0.4, and 300 * 0.4 = 120.
    QTest::newRow("tall jpeg") << file("a.jpg", "image/jpeg", 1000, {300, 900}) << qint64(-1) << "image"
                               << QSize(120, 360) << qint64(0) << guid;
    // A picture smaller than the box keeps its size; it is not enlarged.
    QTest::newRow("small png") << file("a.png", "image/png", 1000, {200, 100}) << qint64(-1) << "image"
                               << QSize(200, 100) << qint64(0) << guid;
    // The MIME type alone does not make an image. With no dimensions to scale, the preview takes
    // the whole box.
    QTest::newRow("png without size") << file("a.png", "image/png", 1000) << qint64(-1) << "file"
                                      << QSize(360, 360) << qint64(0) << guid;
    // The MIME type decides the type, not the file name, yet the known dimensions still give the
    // preview size.
    QTest::newRow("image by name only") << file("a.png", "application/octet-stream", 1000, {200, 100})
                                        << qint64(-1) << "file" << QSize(200, 100) << qint64(0) << guid;
    // 5000 bytes are over the limit of 4000, so the picture is shown as a file but keeps its
    // preview size and ID.
    QTest::newRow("image above the limit") << file("a.png", "image/png", 5000, {200, 100}) << qint64(4000) << "file"
                                           << QSize(200, 100) << qint64(0) << guid;
    QTest::newRow("gif inline") << file("a.gif", "image/gif", 1000, {100, 50}) << qint64(4000) << "image"
                                << QSize(100, 50) << qint64(0) << guid;
    // Unlike the PNG over the limit, a GIF also loses its dimensions and its own ID: the box size
    // and the generic icon take their place.
    QTest::newRow("gif above the limit") << file("a.gif", "image/gif", 5000, {100, 50}) << qint64(4000) << "file"
                                         << QSize(360, 360) << qint64(0) << icon;
    // The limit itself already counts as too large: 4000 bytes against 4000 give the same result
    // as 5000.
    QTest::newRow("gif at the limit") << file("a.gif", "image/gif", 4000, {100, 50}) << qint64(4000) << "file"
                                      << QSize(360, 360) << qint64(0) << icon;
    // A voice memo has a length and no preview picture.
    QTest::newRow("voice memo") << file("m.wav", "audio/x-wav", 1000, {}, 4200) << qint64(-1) << "audio"
                                << QSize(360, 360) << qint64(4200) << QString();
    // The type stays audio, but the length is reported as 0 when there is no stored file to play.
    QTest::newRow("voice memo not stored") << file("m.wav", "audio/wav", 1000, {}, 4200, false) << qint64(-1)
                                           << "audio" << QSize(360, 360) << qint64(0) << QString();
    // At the limit the type is still audio, while the length drops to 0 and the preview names the
    // stored file.
    QTest::newRow("voice memo at the limit") << file("m.wav", "audio/wav", 4000, {}, 4200) << qint64(4000) << "audio"
                                             << QSize(360, 360) << qint64(0) << guid;
    QTest::newRow("wav without length") << file("m.wav", "audio/wav", 1000) << qint64(-1) << "file"
                                        << QSize(360, 360) << qint64(0) << guid;
}

void tst_FileDisplayRecord::shownAs()
{
    QFETCH(ZemvoCore::FileInfo, info);
    QFETCH(qint64, limit);
    // A null QVariant stands for a network without a limit. It is set for the -1 rows too, or they
    // would run under the limit of the row before.
    m_environment->setMaxAutoDownloadSize(limit < 0 ? QVariant() : QVariant(limit));
    FileDisplayRecord record;
    record.fillFromFileInfo(info, 360, 360);
    // QTEST takes the expected value from the named column of the current row.
    QTEST(record.basicType, "type");
    QTEST(QSize(record.previewImgWidth, record.previewImgHeight), "preview");
    QTEST(record.audioDuration, "audio");
    QTEST(record.previewImg, "previewImg");
}

void tst_FileDisplayRecord::storageFieldsAndTexts()
{
    // The environment is shared, so a limit from another test must not decide how these files are
    // shown.
    m_environment->setMaxAutoDownloadSize(QVariant());
    ZemvoCore::FileInfo info = file("Report.final.PDF", "application/pdf", 1536, {}, 0);
    info.metadata.isScreenshot = true; // only an image is a screenshot
    FileDisplayRecord record;
    record.fillFromFileInfo(info, 80, 50);
    QCOMPARE(record.fileName, QStringLiteral("Report.final.PDF"));
    QCOMPARE(record.cloudFileName, QStringLiteral("0A1B2C3D-FILE"));
    QCOMPARE(record.fileDomain, QStringLiteral("files.example.org"));
    QCOMPARE(record.fileKey, QStringLiteral("a0b1c2"));
    // With no separate rendition the preview is opened with the file's own key.
    QCOMPARE(record.filePreviewKey, QStringLiteral("a0b1c2"));
    QCOMPARE(record.hrMime, QStringLiteral("pdf"));
    QCOMPARE(record.hrFileType, QStringLiteral("PDF document"));
    // 1536 / 1024 = 1.5, so the readable size counts in steps of 1024 bytes.
    QCOMPARE(record.hrFileSize, QStringLiteral("1.5 kB"));
    QCOMPARE(record.thumbImg, FileDisplayRecord::genericFileIcon);
    // Without dimensions the box stands in for the original size. The call passed 80 and then 50,
    // so the first number is the height and the second the width. The other calls in these tests
    // use square boxes and would not notice a swap.
    QCOMPARE(QSize(record.origImgWidth, record.origImgHeight), QSize(50, 80));
    QVERIFY(!record.isScreenshot);

    // A thumbnail rendition names its own file; a record filled again
    // keeps nothing of the one before.
    ZemvoFileMetadata thumb;
    ZemvoCloudLocation where;
    where.guid = QStringLiteral("0A1B2C3D-THUMB");
    thumb.cloudLocations = {where};
    // Filled into the same record on purpose: the generic icon, the PDF texts and the cleared
    // screenshot flag must all give way.
    ZemvoCore::FileInfo photo = file("shot.png", "image/png", 10, {800, 400});
    photo.metadata.isScreenshot = true;
    photo.otherMetadata = {thumb};
    photo.index = 0;
    record.fillFromFileInfo(photo, 360, 360);
    QCOMPARE(record.thumbImg, QStringLiteral("0A1B2C3D-THUMB"));
    QVERIFY(record.isScreenshot);
    QCOMPARE(record.hrFileType, QStringLiteral("PNG image"));
}

void tst_FileDisplayRecord::extension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    // Only the part after the last dot counts, in upper case.
    QTest::newRow("several dots") << "a.b.tar.gz" << "GZ";
    QTest::newRow("no dot") << "README" << "NONE";
    QTest::newRow("ends in a dot") << "notes." << "NONE";
    // A leading dot starts a hidden name and not an extension, so the result is NONE and not
    // PROFILE.
    QTest::newRow("hidden file") << ".profile" << "NONE";
    QTest::newRow("lower case") << "photo.jpeg" << "JPEG";
}

void tst_FileDisplayRecord::extension()
{
    QFETCH(QString, name);
    FileDisplayRecord record;
    // The MIME type is empty, so the extension can come from the name alone.
    record.fillFromFileInfo(file(name, QString(), 1), 360, 360);
    QTEST(record.basicExtension, "extension");
}

// The people of a file's metadata as three server ID hashes and their
// times in seconds; 0 is no time.
struct People {
    QString uploader, pinner, modifier;
    qint64 uploadedAt = 0, pinnedAt = 0, modifiedAt = 0;
};
// Lets a People value be a test data column and be read back with QFETCH. The macro specializes a
// Qt template, so it has to stand outside the unnamed namespaces around it.
Q_DECLARE_METATYPE(People)

namespace {

// The size and type are fixed, since only the people and the times matter to the tests that use
// it.
ZemvoCore::FileInfo fileOf(const People &people)
{
    ZemvoCore::FileInfo info = file("a.pdf", "application/pdf", 10);
    info.metadata.uploadedBy = people.uploader;
    info.metadata.uploadedAt = people.uploadedAt;
    info.metadata.pinnedBy = people.pinner;
    info.metadata.pinnedAt = people.pinnedAt;
    info.metadata.modifiedBy = people.modifier;
    info.metadata.modifiedAt = people.modifiedAt;
    return info;
}

// The store's two known users, by server ID hash.
void installNames()
{
    // The resolver belongs to the class and not to one file, so it stays in force until it is
    // replaced. The tests that install one finish by setting an empty one.
    ZemvoFileMetadata::setUserDisplayNameResolver([](const QString &hash) {
        const QHash<QString, QString> names{{"hash-ana", "Ana Lima"}, {"hash-ben", "Ben Okafor"}};
        // An unknown hash gives an empty name, the case "an unknown user keeps the time" needs.
        return names.value(hash);
    });
}

} // namespace

void tst_FileDisplayRecord::userTimes_data()
{
    QTest::addColumn<People>("people");
    QTest::addColumn<QStringList>("names"); // uploader, saver, changer
    QTest::addColumn<QList<qint64>>("times"); // seconds; -1 is a null time
    const qint64 t = 1767225600; // 2026-01-01 00:00 UTC
    // The times lie a minute apart, so a mix-up of uploader and changer shows even though both are
    // Ana.
    QTest::newRow("all three") << People{"hash-ana", "hash-ben", "hash-ana", t, t + 60, t + 120}
                               << QStringList{"Ana Lima", "Ben Okafor", "Ana Lima"}
                               << QList<qint64>{t, t + 60, t + 120};
    QTest::newRow("uploaded only") << People{"hash-ben", {}, {}, t, 0, 0} << QStringList{"Ben Okafor", {}, {}}
                                   << QList<qint64>{t, -1, -1};
    QTest::newRow("an unknown user keeps the time") << People{"hash-who", {}, {}, t, 0, 0}
                                                    << QStringList{{}, {}, {}} << QList<qint64>{t, -1, -1};
    // A stored 0 must become a null time and not the first second of 1970.
    QTest::newRow("nobody") << People{} << QStringList{{}, {}, {}} << QList<qint64>{-1, -1, -1};
}

void tst_FileDisplayRecord::userTimes()
{
    QFETCH(People, people);
    QFETCH(QStringList, names);
    QFETCH(QList<qint64>, times);
    installNames();
    ZemvoCore::FileInfo info = fileOf(people);
    FileDisplayRecord record;
    record.fillFromFileInfo(info, 250, 250);
    record.setUserTimes(&info);
    const FileUserTimes &got = record.userTimes;
    QCOMPARE(QStringList({got.uploadedByUser, got.pinnedByUser, got.modifiedByUser}), names);
    // Turns a null time into -1, so that the three times can be compared with the row as one list.
    const auto seconds = [](const QDateTime &time) { return time.isNull() ? qint64(-1) : time.toSecsSinceEpoch(); };
    QCOMPARE(QList<qint64>({seconds(got.uploadedTime), seconds(got.pinnedTime), seconds(got.modifiedTime)}), times);
    QCOMPARE(record.fileName, QStringLiteral("a.pdf")); // the display fields stay

    // A null file changes nothing.
    record.setUserTimes(nullptr);
    QCOMPARE(record.userTimes.uploadedByUser, names.first());
    ZemvoFileMetadata::setUserDisplayNameResolver({});
}

// The metadata keeps each name it looked up: a list applied again asks the
// store nothing more.
void tst_FileDisplayRecord::userNamesAreLookedUpOnce()
{
    // Static, so that the lambda can count without capturing it.
    static int lookups = 0;
    lookups = 0;
    ZemvoFileMetadata::setUserDisplayNameResolver([](const QString &) {
        ++lookups;
        return QStringLiteral("Ana Lima");
    });
    // The uploader and the saver share one hash and the changer is empty. The two look-ups
    // expected below therefore show that names are kept per role and not per hash, and that an
    // empty hash is not asked for.
    ZemvoCore::FileInfo info = fileOf(People{"hash-ana", "hash-ana", {}, 1, 2, 0});
    FileDisplayRecord first, second;
    // The first call leaves the names in info, and the second record has to find them there.
    first.setUserTimes(&info);
    second.setUserTimes(&info);
    QCOMPARE(second.userTimes.pinnedByUser, QStringLiteral("Ana Lima"));
    QCOMPARE(lookups, 2); // the uploader and the saver, once each
    ZemvoFileMetadata::setUserDisplayNameResolver({});
}

// Needs no display: the tests run on a QCoreApplication.
QTEST_GUILESS_MAIN(tst_FileDisplayRecord)
#include "tst_FileDisplayRecord.moc"
