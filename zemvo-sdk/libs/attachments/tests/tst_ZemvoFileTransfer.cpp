// Attachment transfers against a real object store (s3rver, signatures
// checked): what lands on the store is ciphertext with the hash the message
// carries, a download comes back byte-equal, and a download that does not
// authenticate or names a path leaves nothing in the attachments folder.
#include "ObjectStoreProcess.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoFileCrypto.h"
#include "ZemvoFileTransferService.h"
#include "ZemvoFileTransferThread.h"
#include "ZemvoS3Store.h"
#include "ZemvoS3Upload.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {

// An upper bound for a slow machine, not a delay: the waits return as soon as their signal
// arrives.
constexpr int transferTimeoutMs = 120000;

// Makes text of exactly the given size, the same at each call, so a test can build its expected
// contents again. The running line number keeps the lines different, while the repeated words
// would show up in the store if the text got there unencrypted.
QByteArray readableBytes(qint64 size)
{
    QByteArray text;
    text.reserve(int(size));
    int line = 0;
    while (text.size() < size)
        text += "line " + QByteArray::number(line++) + " of the quarterly report, nothing random here.\n";
    text.truncate(int(size));
    return text;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True just when the file opened and took every byte; a short write counts as a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that is missing or cannot be opened reads as empty, the same as an empty file. Tests
    // that care about the difference check the names in the folder as well.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True when some 16-byte run of the plain text occurs in the cipher text
// (every run of 31 bytes holds an aligned 16-byte window).
bool sharesARun(const QByteArray &plain, const QByteArray &cipher)
{
    // Takes the cipher text at every offset and the plain text in steps of 16, so a copied run is
    // found wherever it landed. Plain bytes 5 to 35, for example, hold the aligned window 16 to
    // 31. The set gets up to one entry for every cipher byte, which is too much memory for large
    // files.
    QSet<QByteArray> windows;
    for (int i = 0; i + 16 <= cipher.size(); ++i)
        windows.insert(cipher.mid(i, 16));
    for (int i = 0; i + 16 <= plain.size(); i += 16) {
        if (windows.contains(plain.mid(i, 16)))
            return true;
    }
    return false;
}

// The attachments folder's files, with the staged uploads' folder's
// ("uploads/<name>").
QStringList attachmentNames()
{
    // Names are relative to the attachments folder, so that clearAttachments() can pass them back
    // to filePath(). A missing uploads folder adds nothing, and subfolders other than that one are
    // not looked into.
    QStringList names = getAttachmentsDir().entryList(QDir::Files | QDir::NoDotAndDotDot);
    const QDir uploads(getAttachmentsDir().filePath(QStringLiteral("uploads")));
    for (const QString &name : uploads.entryList(QDir::Files | QDir::NoDotAndDotDot))
        names << QStringLiteral("uploads/") + name;
    return names;
}

void clearAttachments()
{
    for (const QString &name : attachmentNames())
        QFile::remove(getAttachmentsDir().filePath(name));
}

} // namespace

// One store process and one service serve all the tests. Objects stay in the bucket from test to
// test, while the local folder is cleared after each one, so tests may compare the complete list
// of local names. Results come from the service's worker as signals, which is why the spies are
// set up before the request is made.
class TestZemvoFileTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void fileRoundTrip_data();
    void fileRoundTrip();
    void tamperedDownloadRefused();
    void pathLikeGuidsRefused_data();
    void pathLikeGuidsRefused();
    void interruptedDownloadResumes();
    void secondRequestDuringADownloadIsServed();
    void wrongSecretRefused();
    void signingOutStopsTransfersCleanly();
    void cancelledTransfersLeaveNothing_data();
    void cancelledTransfersLeaveNothing();
    void byteArrayRoundTrip();
    void removeLocalCopies();
    void stagedUploadSurvivesASignInWithoutItsJournal();
    void suspendedUploadGoesOnFromItsParts_data();
    void suspendedUploadGoesOnFromItsParts();

private:
    struct Uploaded {
        QString guid;
        ZemvoCore::FileInfo info;
    };
    Uploaded upload(const QByteArray &plain);

    // Members are destroyed in reverse order: the service goes first, then the store it talks to,
    // and last the folder both the tests and the service write in.
    QTemporaryDir m_data;
    std::unique_ptr<ObjectStoreProcess> m_store;
    std::unique_ptr<ZemvoFileTransferService> m_service;
};

void TestZemvoFileTransfer::initTestCase()
{
    // Comes before the service is made, so that its files land in the temporary folder and not in
    // the user's own data.
    setupDataDirectories(m_data.path());
    m_store = std::make_unique<ObjectStoreProcess>();
    // A failure in initTestCase() makes Qt Test skip the tests, so none of them runs without a
    // store.
    QVERIFY2(m_store->isRunning(), qPrintable(m_store->error()));
    m_service = std::make_unique<ZemvoFileTransferService>();
    QVERIFY(m_service->loginS3(ObjectStoreProcess::bucket, ObjectStoreProcess::accessKey, ObjectStoreProcess::secret,
                               m_store->url(), ObjectStoreProcess::region, 1));
}

void TestZemvoFileTransfer::cleanup()
{
    clearAttachments();
    // Qt Test calls cleanup() after each test and each data row, failed ones too. The new sign-in
    // is needed because wrongSecretRefused() leaves a bad secret behind and
    // signingOutStopsTransfersCleanly() ends signed out.
    m_service->loginS3(ObjectStoreProcess::bucket, ObjectStoreProcess::accessKey, ObjectStoreProcess::secret,
                       m_store->url(), ObjectStoreProcess::region, 1);
}

// Sends the bytes as a file through the service and waits for the outcome; several tests use it to
// get an object into the store. On a failure or a timeout the guid comes back empty. Callers check
// that first, since the list of cloud locations is then empty too and at(0) on it would assert.
TestZemvoFileTransfer::Uploaded TestZemvoFileTransfer::upload(const QByteArray &plain)
{
    // The same path is written anew at every call, so at most one such upload may be under way at
    // a time.
    const QString source = m_data.filePath(QStringLiteral("source.bin"));
    writeFile(source, plain);
    QSignalSpy done(m_service.get(), &ZemvoFileTransferService::fileUploadCompleted);
    QSignalSpy failed(m_service.get(), &ZemvoFileTransferService::fileUploadError);
    ZemvoCore::FileInfo info;
    info.name = QStringLiteral("report.txt");
    info.metadata.mimeType = QStringLiteral("text/plain");
    m_service->scheduleUpload(QStringLiteral("convo-1"), source, info, 0);
    if (!done.wait(transferTimeoutMs) || !failed.isEmpty())
        return {};
    return {done.at(0).at(1).toString(), done.at(0).at(2).value<ZemvoCore::FileInfo>()};
}

void TestZemvoFileTransfer::fileRoundTrip_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("one PUT") << qint64(300 * 1024);
    // That is 17825797 bytes. The five extra bytes keep the size off any round boundary, so the
    // last part is a short one.
    QTest::newRow("multipart, three parts") << qint64(17 * 1024 * 1024 + 5);
}

void TestZemvoFileTransfer::fileRoundTrip()
{
    QFETCH(qint64, size);
    const QByteArray plain = readableBytes(size);
    QSignalSpy status(m_service.get(), &ZemvoFileTransferService::statusChanged);
    const Uploaded up = upload(plain);
    QVERIFY(!up.guid.isEmpty());
    // Five groups of 8, 4, 4, 4 and 12 hex digits, in capitals and without braces. The guid is
    // also the object's name in the store and the local file's name, so its form matters beyond
    // looks.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                .match(up.guid)
                .hasMatch());
    // The size in the message is that of the plain file, whereas the hash checked below is taken
    // over the encrypted bytes as they lie in the store.
    QCOMPARE(up.info.metadata.size, size);
    QCOMPARE(up.info.metadata.cloudLocations.size(), 1);
    const ZemvoCloudLocation location = up.info.metadata.cloudLocations.at(0);
    QCOMPARE(location.guid, up.guid);
    QCOMPARE(location.key.size(), 33);

    const QByteArray stored = m_store->objectBytes(up.guid);
    QVERIFY(stored.size() > plain.size());
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(stored, QCryptographicHash::Sha512).toHex()),
             up.info.metadata.fileHash);
    // The thorough search suits the 300 KiB row. For 17 MiB its set would hold some 17.8 million
    // entries, so that row looks for one 64-byte piece of the plain text instead.
    if (size < 1024 * 1024)
        QVERIFY(!sharesARun(plain, stored));
    else
        QVERIFY(stored.indexOf(plain.mid(4096, 64)) < 0);
    // Progress was reported on the way.
    bool sawProgress = false;
    for (const auto &args : status)
        sawProgress = sawProgress || (args.at(1).toString() == QLatin1String("uploading") && args.at(2).toFloat() > 0);
    QVERIFY(sawProgress);

    // A receiver has no local copy: it downloads and opens.
    clearAttachments();
    const QString target = m_data.filePath(QStringLiteral("opened.txt"));
    // Removed because the second row would otherwise find the file the first row opened and might
    // pass on old contents.
    QFile::remove(target);
    QSignalSpy completed(m_service.get(), &ZemvoFileTransferService::fileDownloadCompleted);
    QSignalSpy open(m_service.get(), &ZemvoFileTransferService::fileDownloadOpen);
    QVERIFY(m_service->scheduleDownload(up.guid, location.domain, location.key, target, true, true));
    QVERIFY(completed.wait(transferTimeoutMs));
    QCOMPARE(completed.at(0).at(0).toString(), up.guid);
    // The open is its own signal from the worker; it may come just after.
    QTRY_COMPARE_WITH_TIMEOUT(open.size(), 1, transferTimeoutMs);
    QCOMPARE(open.at(0).at(0).toString(), target);
    QVERIFY(readFile(target) == plain);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the decrypted file may be read
    // and written by its owner and by no one else.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    // The attachments folder keeps the ciphertext, under the guid.
    QCOMPARE(attachmentNames(), QStringList{up.guid});
    QVERIFY(readFile(getAttachmentsDir().filePath(up.guid)) == stored);
}

void TestZemvoFileTransfer::tamperedDownloadRefused()
{
    const QByteArray plain = readableBytes(200 * 1024);
    const Uploaded up = upload(plain);
    QVERIFY(!up.guid.isEmpty());
    clearAttachments();
    QByteArray stored = m_store->objectBytes(up.guid);
    // Flips the lowest bit of the middle byte, so 0x41 would become 0x40. The length stays the
    // same, so a check of the size alone could not notice the change.
    stored[stored.size() / 2] = char(stored.at(stored.size() / 2) ^ 0x01);
    // Written into the server's own file, past the upload, so the message still carries the key
    // and hash of the untouched object.
    QVERIFY(writeFile(m_store->objectPath(up.guid), stored));

    const QString target = m_data.filePath(QStringLiteral("tampered.txt"));
    QSignalSpy failed(m_service.get(), &ZemvoFileTransferService::fileDownloadError);
    QSignalSpy completed(m_service.get(), &ZemvoFileTransferService::fileDownloadCompleted);
    const ZemvoCloudLocation location = up.info.metadata.cloudLocations.at(0);
    m_service->scheduleDownload(up.guid, location.domain, location.key, target, true, true);
    QVERIFY(failed.wait(transferTimeoutMs));
    QCOMPARE(failed.at(0).at(0).toString(), up.guid);
    QVERIFY(completed.isEmpty());
    // The encrypted copy must be gone too, not just the opened file: kept under its guid it could
    // later pass for a good attachment.
    QCOMPARE(attachmentNames(), QStringList());
    QVERIFY(!QFile::exists(target));
    // Also looks for a half-written target, so that no decrypted piece is left beside the place
    // the user chose.
    QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
}

void TestZemvoFileTransfer::pathLikeGuidsRefused_data()
{
    // Each row is a guid that would lead out of the attachments folder, into a folder below it or
    // to no file name at all.
    QTest::addColumn<QString>("guid");
    QTest::newRow("parent") << QStringLiteral("../escaped");
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("dots only") << QStringLiteral("..");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
    QTest::newRow("empty") << QString();
}

void TestZemvoFileTransfer::pathLikeGuidsRefused()
{
    QFETCH(QString, guid);
    QSignalSpy failed(m_service.get(), &ZemvoFileTransferService::fileDownloadError);
    // The key is a proper new one, which leaves the guid as the reason for the refusal.
    m_service->scheduleDownload(guid, QStringLiteral("127.0.0.1"), newAttachmentKey(), QString(), true, false);
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.at(0).at(0).toString(), guid);
    QSignalSpy blobFailed(m_service.get(), &ZemvoFileTransferService::fileDownloadError);
    // Asks the same of the in-memory download, which has its own entry point and has to refuse the
    // name as well. The spy made for it starts at zero, so the error seen before does not count.
    m_service->scheduleDownloadByteArray(guid, QStringLiteral("127.0.0.1"), newAttachmentKey(), 9);
    QVERIFY(blobFailed.wait(10000));
    QCOMPARE(attachmentNames(), QStringList());
    QVERIFY(QDir(m_data.path()).entryList({QStringLiteral("escaped*")}).isEmpty());
}

void TestZemvoFileTransfer::interruptedDownloadResumes()
{
    const QByteArray plain = readableBytes(3 * 1024 * 1024);
    const Uploaded up = upload(plain);
    QVERIFY(!up.guid.isEmpty());
    clearAttachments();
    // An earlier run stopped after the first megabyte.
    const QByteArray stored = m_store->objectBytes(up.guid);
    // The partial companion "<guid>_tmp" holds encrypted bytes, so its start is cut from the
    // stored object and not from the plain text.
    QVERIFY(writeFile(getAttachmentsDir().filePath(up.guid + QStringLiteral("_tmp")), stored.left(1024 * 1024)));
    QSignalSpy progress(m_service.get(), &ZemvoFileTransferService::fileDownloadProgress);
    QSignalSpy completed(m_service.get(), &ZemvoFileTransferService::fileDownloadCompleted);
    const QString target = m_data.filePath(QStringLiteral("resumed.txt"));
    QFile::remove(target);
    const ZemvoCloudLocation location = up.info.metadata.cloudLocations.at(0);
    m_service->scheduleDownload(up.guid, location.domain, location.key, target, true, false);
    QVERIFY(completed.wait(transferTimeoutMs));
    // Equal contents prove that the rest was added at the right place; a piece missing or doubled
    // at the seam would spoil the decryption.
    QVERIFY(readFile(target) == plain);
    // The first report already counts the megabyte that was there.
    QVERIFY(!progress.isEmpty());
    // One megabyte of a little over three is about 33 percent, and the limit of 30 leaves room for
    // what encryption adds. A download begun again from zero would report small numbers first.
    QVERIFY(progress.at(0).at(1).toInt() >= 30);
}

// The inline image's fetch runs when Open is clicked: the open gets its
// file from the same download.
void TestZemvoFileTransfer::secondRequestDuringADownloadIsServed()
{
    // Nine megabytes keep the first download busy long enough for the second request to meet it on
    // its way.
    const QByteArray plain = readableBytes(9 * 1024 * 1024);
    const Uploaded up = upload(plain);
    QVERIFY(!up.guid.isEmpty());
    clearAttachments();
    const ZemvoCloudLocation location = up.info.metadata.cloudLocations.at(0);
    const QString target = m_data.filePath(QStringLiteral("opened-later.txt"));
    QFile::remove(target);
    QSignalSpy completed(m_service.get(), &ZemvoFileTransferService::fileDownloadCompleted);
    QSignalSpy open(m_service.get(), &ZemvoFileTransferService::fileDownloadOpen);
    // Both reach the worker before any byte arrives.
    m_service->scheduleDownload(up.guid, location.domain, location.key, QString(), false, false);
    // Unlike the request before it, this one names a target and asks for the file to be opened, so
    // exactly one open signal is expected.
    m_service->scheduleDownload(up.guid, location.domain, location.key, target, true, true);
    QTRY_COMPARE_WITH_TIMEOUT(open.size(), 1, transferTimeoutMs);
    QCOMPARE(open.at(0).at(0).toString(), target);
    QVERIFY(readFile(target) == plain);
    // Both requests are answered with a completion of their own, even though they ask for the same
    // guid.
    QCOMPARE(completed.size(), 2);
}

void TestZemvoFileTransfer::wrongSecretRefused()
{
    // Signing in succeeds with a wrong secret too; the mistake comes to light when the store turns
    // down the first signed request.
    QVERIFY(m_service->loginS3(ObjectStoreProcess::bucket, ObjectStoreProcess::accessKey, QStringLiteral("not-the-secret"),
                               m_store->url(), ObjectStoreProcess::region, 1));
    const QString source = m_data.filePath(QStringLiteral("source.bin"));
    QVERIFY(writeFile(source, readableBytes(1000)));
    QSignalSpy failed(m_service.get(), &ZemvoFileTransferService::fileUploadError);
    QSignalSpy done(m_service.get(), &ZemvoFileTransferService::fileUploadCompleted);
    m_service->scheduleUpload(QStringLiteral("convo-1"), source, ZemvoCore::FileInfo(), 0);
    QVERIFY(failed.wait(transferTimeoutMs));
    QVERIFY(done.isEmpty());
    // The error names the guid the upload had been given, which is the name its object would have
    // had in the store.
    QVERIFY(m_store->objectBytes(failed.at(0).at(0).toString()).isEmpty());
    QCOMPARE(attachmentNames(), QStringList());
}

// Signing out stops what runs: a download leaves at most its partial
// companion, never the attachment or the opened file, and completes after
// the next sign-in; an upload leaves nothing staged and no object.
void TestZemvoFileTransfer::signingOutStopsTransfersCleanly()
{
    // Large enough that the transfer cannot be through before the logout reaches the worker.
    const QByteArray plain = readableBytes(20 * 1024 * 1024);
    const Uploaded up = upload(plain);
    QVERIFY(!up.guid.isEmpty());
    clearAttachments();
    const ZemvoCloudLocation location = up.info.metadata.cloudLocations.at(0);
    const QString target = m_data.filePath(QStringLiteral("signed-out.txt"));
    QFile::remove(target);
    QSignalSpy failed(m_service.get(), &ZemvoFileTransferService::fileDownloadError);
    QSignalSpy completed(m_service.get(), &ZemvoFileTransferService::fileDownloadCompleted);
    // Both reach the worker in this order: the download has started when
    // the logout comes.
    m_service->scheduleDownload(up.guid, location.domain, location.key, target, true, true);
    QVERIFY(m_service->logout());
    QVERIFY(failed.wait(transferTimeoutMs));
    QVERIFY(completed.isEmpty());
    QVERIFY(!QFile::exists(target));
    QVERIFY(!attachmentNames().contains(up.guid));
    // A companion as large as the object would mean that the download had run to its end.
    // QFileInfo gives size 0 for a missing file, so having no companion at all passes as well.
    QVERIFY(QFileInfo(getAttachmentsDir().filePath(up.guid + QStringLiteral("_tmp"))).size() < m_store->objectBytes(up.guid).size());

    QVERIFY(m_service->loginS3(ObjectStoreProcess::bucket, ObjectStoreProcess::accessKey, ObjectStoreProcess::secret,
                               m_store->url(), ObjectStoreProcess::region, 1));
    // The spy on completions has stayed empty so far, so the wait below can only be ended by this
    // second download.
    m_service->scheduleDownload(up.guid, location.domain, location.key, target, true, false);
    QVERIFY(completed.wait(transferTimeoutMs));
    QVERIFY(readFile(target) == plain);

    const QString source = m_data.filePath(QStringLiteral("source.bin"));
    QVERIFY(writeFile(source, plain));
    QSignalSpy uploadFailed(m_service.get(), &ZemvoFileTransferService::fileUploadError);
    QSignalSpy uploaded(m_service.get(), &ZemvoFileTransferService::fileUploadCompleted);
    // Takes away the ciphertext the download just left, so that the empty list expected below
    // speaks for the upload alone.
    clearAttachments();
    m_service->scheduleUpload(QStringLiteral("convo-1"), source, ZemvoCore::FileInfo(), 0);
    QVERIFY(m_service->logout());
    QVERIFY(uploadFailed.wait(transferTimeoutMs));
    QVERIFY(uploaded.isEmpty());
    const QString guid = uploadFailed.at(0).at(0).toString();
    QCOMPARE(attachmentNames(), QStringList());
    // Encrypted contents are never empty, so no bytes here means that the store holds no object
    // under that guid.
    QVERIFY(m_store->objectBytes(guid).isEmpty());
}

void TestZemvoFileTransfer::cancelledTransfersLeaveNothing_data()
{
    QTest::addColumn<bool>("uploading");
    QTest::addColumn<int>("size");
    // The two upload rows differ in how the file travels: one request in the first, a multipart
    // upload in the second, which has parts in the store to give up as well.
    QTest::newRow("upload in one piece") << true << 6 * 1024 * 1024;
    QTest::newRow("upload in parts") << true << 20 * 1024 * 1024;
    QTest::newRow("download") << false << 20 * 1024 * 1024;
}

// The user's cancel stops a transfer on its way: it ends as "canceled",
// neither completed nor failed; an upload leaves no staged file and no
// object in the store, a download no partial file and no attachment. The
// cancel is sent the moment the worker names the guid, so it always finds
// the transfer running.
void TestZemvoFileTransfer::cancelledTransfersLeaveNothing()
{
    QFETCH(bool, uploading);
    QFETCH(int, size);
    const QByteArray plain = readableBytes(size);
    Uploaded up;
    // A download needs an object to fetch, so that row uploads one first, before the cancelling
    // connection below exists; otherwise this upload's own status reports would reach it.
    if (!uploading) {
        up = upload(plain);
        QVERIFY(!up.guid.isEmpty());
        clearAttachments();
    }
    const QString moving = uploading ? QStringLiteral("uploading") : QStringLiteral("downloading");
    // Posted behind the worker's current job, as the window's command is.
    ZemvoFileTransferThread *worker = m_service->worker();
    // Status reports repeat while a transfer moves, and this flag lets just the first one send the
    // cancel. It is shared with the lambda because that may still be held by the connection when
    // the test function returns.
    auto sent = std::make_shared<bool>(false);
    // The direct connection runs the lambda in the worker's own thread, right where the status is
    // emitted, which is the earliest moment the guid of an upload is known. The queued call then
    // puts the command into the worker's event queue, so it is not carried out in the middle of
    // the function that emitted.
    const QMetaObject::Connection cancelAtStart = connect(
        worker, &ZemvoFileTransferThread::statusChanged, worker,
        [worker, moving, uploading, sent](const QString &guid, const QString &status) {
            if (status != moving || *sent)
                return;
            *sent = true;
            const int command = uploading ? ZemvoFileTransferThread::cancelUploadCommand
                                          : ZemvoFileTransferThread::cancelDownloadCommand;
            QMetaObject::invokeMethod(
                worker, [worker, command, guid] { worker->slotCommand(command, guid); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // The worker outlives this test. Without the guard a check that fails before any cancel was
    // sent would leave the connection in place, and it would cancel a transfer of a later test.
    const auto disconnectAtEnd = qScopeGuard([cancelAtStart] { QObject::disconnect(cancelAtStart); });
    QSignalSpy status(m_service.get(), &ZemvoFileTransferService::statusChanged);
    QSignalSpy uploadFailed(m_service.get(), &ZemvoFileTransferService::fileUploadError);
    QSignalSpy uploaded(m_service.get(), &ZemvoFileTransferService::fileUploadCompleted);
    QSignalSpy downloadFailed(m_service.get(), &ZemvoFileTransferService::fileDownloadError);
    QSignalSpy downloaded(m_service.get(), &ZemvoFileTransferService::fileDownloadCompleted);
    const QString target = m_data.filePath(QStringLiteral("cancelled.txt"));
    QFile::remove(target);
    if (uploading) {
        const QString source = m_data.filePath(QStringLiteral("source.bin"));
        QVERIFY(writeFile(source, plain));
        QVERIFY(m_service->scheduleUpload(QStringLiteral("convo-1"), source, ZemvoCore::FileInfo(), 0));
    } else {
        const ZemvoCloudLocation location = up.info.metadata.cloudLocations.at(0);
        QVERIFY(m_service->scheduleDownload(up.guid, location.domain, location.key, target, true, false));
    }
    // Gives the guid of the first transfer reported as canceled, or an empty text while there is
    // none. For an upload this is how the test learns the guid at all.
    const auto cancelled = [&status] {
        for (const QList<QVariant> &args : status)
            if (args.at(1).toString() == QLatin1String("canceled"))
                return args.at(0).toString();
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!cancelled().isEmpty(), transferTimeoutMs);
    const QString guid = cancelled();
    // All four outcomes are added up, so a cancelled transfer that also reports success or
    // failure, in either direction, is caught.
    QCOMPARE(uploadFailed.count() + uploaded.count() + downloadFailed.count() + downloaded.count(), 0);
    QCOMPARE(attachmentNames(), QStringList());
    QVERIFY(!QFile::exists(target));
    // Nothing may be reported after the cancel, or a window showing the transfer would go back to
    // a moving state.
    QCOMPARE(status.last().at(1).toString(), QStringLiteral("canceled"));
    if (uploading)
        QVERIFY(m_store->objectBytes(guid).isEmpty());
    else
        QCOMPARE(guid, up.guid);

    // What was cancelled can be asked for again and comes whole.
    if (!uploading) {
        const ZemvoCloudLocation location = up.info.metadata.cloudLocations.at(0);
        // The cancelling connection is still there, but its flag is set, so this download runs
        // through undisturbed.
        QVERIFY(m_service->scheduleDownload(up.guid, location.domain, location.key, target, true, false));
        QVERIFY(downloaded.wait(transferTimeoutMs));
        QVERIFY(readFile(target) == plain);
    }
}

void TestZemvoFileTransfer::byteArrayRoundTrip()
{
    const QByteArray contents = readableBytes(5000);
    const QByteArray key = newAttachmentKey();
    QSignalSpy uploaded(m_service.get(), &ZemvoFileTransferService::fileUploadPinnedFileCompleted);
    // The flags are combined: one chooses which completion signal answers, the other keeps the
    // encrypted copy in the attachments folder, as the check of the local file below expects.
    m_service->scheduleUploadByteArray(contents, QString(), key, UPLOAD_PINNED_FILE | UPLOAD_SAVE_BYTE_ARRAY);
    QVERIFY(uploaded.wait(transferTimeoutMs));
    const QString guid = uploaded.at(0).at(1).toString();
    QVERIFY(!guid.isEmpty());
    QCOMPARE(guid, guid.toUpper());
    const QByteArray stored = m_store->objectBytes(guid);
    // The first 16 bytes of the contents are looked for at every offset, so the text must not have
    // gone out as it was.
    QVERIFY(!stored.isEmpty() && stored.indexOf(contents.left(16)) < 0);
    QVERIFY(readFile(getAttachmentsDir().filePath(guid)) == stored);

    clearAttachments();
    QSignalSpy downloaded(m_service.get(), &ZemvoFileTransferService::fileDownloadPinnedFileCompleted);
    m_service->scheduleDownloadByteArray(guid, uploaded.at(0).at(2).toString(), key, DOWNLOAD_PINNED_FILE);
    QVERIFY(downloaded.wait(transferTimeoutMs));
    QCOMPARE(downloaded.at(0).at(2).toByteArray(), contents);
    // The hash reported with a download is that of the encrypted bytes, the same rule as for the
    // hash of an uploaded file.
    QCOMPARE(downloaded.at(0).at(3).toString(),
             QString::fromLatin1(QCryptographicHash::hash(stored, QCryptographicHash::Sha512).toHex()));
    // Without the save flag nothing stays behind.
    QCOMPARE(attachmentNames(), QStringList());

    // Sealed in memory and sent as it is, the blob opens under its key too.
    const QByteArray sealed = encryptData(key, contents);
    QVERIFY(sealed.size() > contents.size());
    QCOMPARE(decryptData(key, sealed), contents);
    QSignalSpy sent(m_service.get(), &ZemvoFileTransferService::fileUploadPinnedFileCompleted);
    m_service->scheduleUploadByteArray(sealed, QString(), QByteArray(), UPLOAD_PINNED_FILE);
    QVERIFY(sent.wait(transferTimeoutMs));
    const int before = downloaded.size();
    m_service->scheduleDownloadByteArray(sent.at(0).at(1).toString(), sent.at(0).at(2).toString(), key,
                                         DOWNLOAD_PINNED_FILE);
    // The spy already holds the first download, so the test waits for the count to grow past the
    // earlier one and reads the last entry.
    QTRY_VERIFY_WITH_TIMEOUT(downloaded.size() > before, transferTimeoutMs);
    QCOMPARE(downloaded.last().at(2).toByteArray(), contents);

    // Under another key the blob does not open: an error, not empty contents.
    QSignalSpy failed(m_service.get(), &ZemvoFileTransferService::fileDownloadError);
    // The save flag is set on purpose: data that does not open under the key must not be kept on
    // disk either.
    m_service->scheduleDownloadByteArray(guid, QString(), newAttachmentKey(), DOWNLOAD_PINNED_FILE | DOWNLOAD_SAVE_BYTE_ARRAY);
    QVERIFY(failed.wait(transferTimeoutMs));
    QCOMPARE(attachmentNames(), QStringList());
}

void TestZemvoFileTransfer::removeLocalCopies()
{
    // The two guids differ in their last digit alone, so a match on just the beginning of the name
    // would take the other attachment's files along.
    const QString guid = QStringLiteral("5E0A1D7C-0000-4000-8000-000000000001");
    const QString other = QStringLiteral("5E0A1D7C-0000-4000-8000-000000000002");
    const QStringList attachments{guid, guid + QStringLiteral("_tmp"), other};
    // A preview may have several files, with a number after the guid; all those of the removed
    // guid have to go.
    const QStringList previews{QStringLiteral("Preview_") + guid, QStringLiteral("Preview_") + guid + QStringLiteral("_2"),
                               QStringLiteral("Preview_") + other};
    for (const QString &name : attachments)
        QVERIFY(writeFile(getAttachmentsDir().filePath(name), "x"));
    for (const QString &name : previews)
        QVERIFY(writeFile(getPreviewDir().filePath(name), "x"));
    QVERIFY(m_service->command(ZemvoFileTransferThread::removeLocalCopiesCommand, guid));
    // The command is carried out later, in the worker's thread, so the folder is looked at again
    // and again until it matches.
    QTRY_COMPARE(attachmentNames(), QStringList{other});
    QTRY_COMPARE(getPreviewDir().entryList(QDir::Files), QStringList{QStringLiteral("Preview_") + other});
    // A path in place of a guid removes nothing outside the folders.
    const QString outside = m_data.filePath(QStringLiteral("keep"));
    QVERIFY(writeFile(outside, "x"));
    m_service->command(ZemvoFileTransferThread::removeLocalCopiesCommand, QStringLiteral("../keep"));
    // Sent behind the path command and handled after it. Once the file of this guid is gone, the
    // path has been dealt with too, and the check that the outside file still exists does not come
    // too early.
    m_service->command(ZemvoFileTransferThread::removeLocalCopiesCommand, other);
    QTRY_COMPARE(attachmentNames(), QStringList());
    QVERIFY(QFile::exists(outside));
}

// A sign-in to the store before the user's encrypted store is open cannot
// read the upload journal: a staged upload must not be taken for one that
// was forgotten.
void TestZemvoFileTransfer::stagedUploadSurvivesASignInWithoutItsJournal()
{
    const QDir uploads(getAttachmentsDir().filePath(QStringLiteral("uploads")));
    QVERIFY(QDir().mkpath(uploads.path()));
    // A staged upload lies in the uploads folder as "<guid>_upload_tmp". No journal entry is
    // written for it here, which makes it look like a leftover.
    const QString staged = uploads.filePath(QStringLiteral("6F1C2E0A-0000-4000-8000-00000000C0DE_upload_tmp"));
    QVERIFY(writeFile(staged, "sealed bytes of an upload on its way"));
    QVERIFY(m_service->loginS3(ObjectStoreProcess::bucket, ObjectStoreProcess::accessKey, ObjectStoreProcess::secret,
                               m_store->url(), ObjectStoreProcess::region, 1));
    // Both to the worker in this order: once the cancel is answered, the
    // sign-in (and any sweep it made) is done.
    QSignalSpy status(m_service.get(), &ZemvoFileTransferService::statusChanged);
    QVERIFY(m_service->command(ZemvoFileTransferThread::retryUploadCommand, QString()));
    // No transfer has this guid, yet the worker answers the cancel with a status. That answer is
    // the mark that everything queued before it has been handled.
    QVERIFY(m_service->command(ZemvoFileTransferThread::cancelUploadCommand, QStringLiteral("NOT-MOVING")));
    QVERIFY(status.wait(transferTimeoutMs));
    QVERIFY(QFile::exists(staged));
}

void TestZemvoFileTransfer::suspendedUploadGoesOnFromItsParts_data()
{
    QTest::addColumn<bool>("idForgotten");
    QTest::newRow("the store still has the upload") << false;
    QTest::newRow("the store lost the upload id") << true;
}

// An upload suspended once its first parts are in (the program closing) goes on,
// in a later upload of the same file, after the parts the store took; a
// store that no longer knows the id gets the file in a new upload. Either
// way the object is the file, byte for byte.
void TestZemvoFileTransfer::suspendedUploadGoesOnFromItsParts()
{
    QFETCH(bool, idForgotten);
    // Three full parts and a last one of 12345 bytes, so four in all; the final count of part tags
    // relies on this.
    const QByteArray bytes = readableBytes(3 * ZemvoS3Store::partSize + 12345);
    const QString source = m_data.filePath(QStringLiteral("parts.bin"));
    QVERIFY(writeFile(source, bytes));
    QNetworkAccessManager network;
    const ZemvoS3Store store(QUrl(m_store->url()), ObjectStoreProcess::bucket, ObjectStoreProcess::accessKey,
                             ObjectStoreProcess::secret.toUtf8(), ObjectStoreProcess::region, &network);
    // The rows use objects of their own, as the first row's finished object would still be in the
    // store when the second one checks that there is none.
    const QString object = QStringLiteral("0A1B2C3D-RESUME-%1").arg(idForgotten ? 1 : 0);

    QString uploadId;
    QStringList etags;
    {
        ZemvoS3Upload first(&store, source, object);
        QSignalSpy finished(&first, &ZemvoS3Upload::finished);
        // Keeps the latest id and tags, as the journal would. The signal can come with an id and
        // no tags yet, so the upload is suspended when the first part has been taken and not
        // before.
        connect(&first, &ZemvoS3Upload::partsChanged, &first, [&](const QString &id, const QStringList &tags) {
            uploadId = id;
            etags = tags;
            if (!tags.isEmpty())
                first.suspend();
        });
        first.start();
        // Parts travel two at a time: the run taken may grow by more than one.
        QVERIFY(QTest::qWaitFor([&] { return !etags.isEmpty(); }, transferTimeoutMs));
        // Lets events that are already queued be delivered, so that a finished signal on its way
        // would be seen by the next check: suspending must not count as an end.
        QTest::qWait(0);
        QVERIFY(finished.isEmpty());
    }
    QVERIFY(!uploadId.isEmpty());
    // In S3 the parts of a multipart upload do not become an object until the upload is completed.
    QVERIFY(m_store->objectBytes(object).isEmpty());
    if (idForgotten) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("uploadId"), uploadId);
        // A DELETE with the uploadId is the S3 request to abort a multipart upload. The store
        // drops the parts and forgets the id, while the test goes on holding both id and tags.
        QNetworkReply *abort = store.send("DELETE", object, query, {});
        QSignalSpy aborted(abort, &QNetworkReply::finished);
        QVERIFY(aborted.wait(transferTimeoutMs));
        abort->deleteLater();
    }

    ZemvoS3Upload second(&store, source, object);
    QSignalSpy finished(&second, &ZemvoS3Upload::finished);
    QList<qint64> sentFrom;
    connect(&second, &ZemvoS3Upload::progress, &second, [&](qint64 sent, qint64) { sentFrom << sent; });
    QStringList after;
    connect(&second, &ZemvoS3Upload::partsChanged, &second,
            [&](const QString &, const QStringList &tags) { after = tags; });
    // Has to come before start(), which then goes on after the parts named here. In the second row
    // the id is no longer valid, and the upload has to find that out by itself.
    second.resumeFrom(uploadId, etags);
    second.start();
    QVERIFY(finished.wait(transferTimeoutMs));
    // The signal carries success and an error text; the text is printed when the upload failed.
    QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(finished.at(0).at(1).toString()));
    QCOMPARE(after.size(), 4);
    if (!idForgotten) {
        // The same first tag as before means that the earlier part was kept and not replaced by a
        // new one.
        QCOMPARE(after.first(), etags.first());
        // Nothing of the first part was sent again.
        QVERIFY(!sentFrom.isEmpty());
        // Progress counts the parts already stored: with one part taken no report may lie below
        // partSize, with two none below twice that. A smaller number would mean that the upload
        // had begun again.
        QVERIFY(*std::min_element(sentFrom.begin(), sentFrom.end()) >= etags.size() * ZemvoS3Store::partSize);
    }
    // Comparing the whole object also catches parts put together in the wrong order, which a check
    // of the size would miss.
    QVERIFY(m_store->objectBytes(object) == bytes);
}

QTEST_GUILESS_MAIN(TestZemvoFileTransfer)
#include "tst_ZemvoFileTransfer.moc"
