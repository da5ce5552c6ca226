// The runtime's file transfers: the service the runtime makes, reached
// through the facade, moves a blob through a real object store; and the
// clean-ups of the database worker (an orphaned attachment) and of a
// deleted file message reach its removal of the local copies.
#include "ObjectStoreProcess.h"
#include "ReadOnlyFolder.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBFilesTable.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDatabaseThread.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoFileCrypto.h"
#include "ZemvoFileTransferService.h"
#include "ZemvoFileTransferThread.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoRuntime.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ZemvoCore;

namespace {

// A writable array, since argv takes char pointers and a string literal does not convert to one.
char g_program[] = "zemvo";

// Creates a one-byte file. A failed QVERIFY here marks the test as failed but returns only from
// this helper, so the caller goes on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one runtime and one object
// store. The slot that shuts the runtime down therefore has to stay last.
class TestZemvoRuntimeFileTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void blobRoundTripThroughTheFacade();
    void cleanUpsReachTheTransferWorker_data();
    void cleanUpsReachTheTransferWorker();
    void unremovableCopyIsRecordedForLater();
    void refusedWithoutTheService();

private:
    QTemporaryDir m_dataDir;
    QTemporaryDir m_secretDir;
    // Created in initTestCase rather than with the object, so a store that does not come up is
    // reported as a test failure with its error text.
    std::unique_ptr<ObjectStoreProcess> m_store;
};

void TestZemvoRuntimeFileTransfer::initTestCase()
{
    QVERIFY(m_dataDir.isValid() && m_secretDir.isValid());
    // Both settings come before the start, so the runtime finds the temporary folder as the place
    // for the device secret from its first use.
    ZemvoDeviceSecret::setSecretServiceEnabled(false);
    ZemvoDeviceSecret::setFallbackDirectory(m_secretDir.path());
    m_store = std::make_unique<ObjectStoreProcess>();
    QVERIFY2(m_store->isRunning(), qPrintable(m_store->error()));
    char *argv[] = {g_program, nullptr};
    ZemvoRuntime::start(1, argv, 1, "Org", "Zemvo Enterprise", "https://server.test/117/src", QString(), QString(),
                        true, 2, m_dataDir.path(), 1, false);
    QVERIFY(ZemvoRuntime::isStarted());
    QVERIFY(ZemvoRuntime::getFileTransferService());
    // Needs the started runtime, as the facade refuses transfer calls when there is no service.
    QVERIFY(ZemvoRuntime::configureS3FileTransfer(ObjectStoreProcess::bucket, ObjectStoreProcess::accessKey,
                                                  ObjectStoreProcess::secret, m_store->url(),
                                                  ObjectStoreProcess::region, 1));
}

void TestZemvoRuntimeFileTransfer::blobRoundTripThroughTheFacade()
{
    // The upload's signal carries the guid as argument 1 and, as argument 2, the value the
    // download needs next to it. Both are handed on unchanged, with the same key.
    ZemvoFileTransferService *service = ZemvoRuntime::getFileTransferService();
    const QByteArray contents = QByteArray("saved items of the week\n").repeated(300);
    const QByteArray key = newAttachmentKey();
    // The spy is attached before the job is scheduled, so the completion cannot come before anyone
    // listens.
    QSignalSpy uploaded(service, &ZemvoFileTransferService::fileUploadLinkImagesCompleted);
    QVERIFY(ZemvoRuntime::scheduleUploadByteArray(contents, QString(), key, UPLOAD_LINK_IMAGES_FILE | UPLOAD_SAVE_BYTE_ARRAY));
    QVERIFY(uploaded.wait(60000));
    const QString guid = uploaded.at(0).at(1).toString();
    const QByteArray stored = m_store->objectBytes(guid);
    // The object is read straight from the store. The first 16 bytes of the contents, "saved items
    // of t", must not appear in it, which shows that the plain text was not uploaded.
    QVERIFY(!stored.isEmpty() && stored.indexOf(contents.left(16)) < 0);

    QSignalSpy downloaded(service, &ZemvoFileTransferService::fileDownloadLinkImagesCompleted);
    QVERIFY(ZemvoRuntime::scheduleDownloadByteArray(guid, uploaded.at(0).at(2).toString(), key,
                                                    DOWNLOAD_LINK_IMAGES_FILE | DOWNLOAD_SAVE_BYTE_ARRAY));
    QVERIFY(downloaded.wait(60000));
    QCOMPARE(downloaded.at(0).at(2).toByteArray(), contents);
    // The reported digest is the SHA-512 of the stored object, not of the 7200 bytes of contents
    // that come out after decryption.
    QCOMPARE(downloaded.at(0).at(3).toString(),
             QString::fromLatin1(QCryptographicHash::hash(stored, QCryptographicHash::Sha512).toHex()));

    // Signed out, the worker refuses what comes next.
    QVERIFY(ZemvoRuntime::logoutFileTransferService());
    QSignalSpy failed(service, &ZemvoFileTransferService::fileDownloadError);
    // Scheduling still succeeds here, because the service exists. The refusal arrives later as an
    // error signal, unlike after a shutdown, when the call itself returns false.
    QVERIFY(ZemvoRuntime::scheduleDownloadByteArray(guid, QString(), key, DOWNLOAD_LINK_IMAGES_FILE));
    QVERIFY(failed.wait(10000));
    // Configures the transfer again, so the tests that follow do not inherit the signed-out state.
    QVERIFY(ZemvoRuntime::configureS3FileTransfer(ObjectStoreProcess::bucket, ObjectStoreProcess::accessKey,
                                                  ObjectStoreProcess::secret, m_store->url(),
                                                  ObjectStoreProcess::region, 1));
}

// The column picks the way in: the database worker's signal, or the message environment's direct
// call. Both must lead to the same removal.
void TestZemvoRuntimeFileTransfer::cleanUpsReachTheTransferWorker_data()
{
    QTest::addColumn<bool>("fromDatabaseWorker");
    QTest::newRow("orphaned attachment") << true;
    QTest::newRow("deleted file message") << false;
}

void TestZemvoRuntimeFileTransfer::cleanUpsReachTheTransferWorker()
{
    QFETCH(bool, fromDatabaseWorker);
    // The guid ends in 1 for the database worker's row and in 2 for the other, so files left by
    // one row cannot affect the other.
    const QString guid = QStringLiteral("0D1E7E00-0000-4000-8000-00000000000%1").arg(fromDatabaseWorker ? 1 : 2);
    // A guid can have three local copies: the attachment, its "_tmp" companion and the preview,
    // which has a name prefix and a folder of its own.
    touch(getAttachmentsDir().filePath(guid));
    touch(getAttachmentsDir().filePath(guid + QStringLiteral("_tmp")));
    touch(getPreviewDir().filePath(QStringLiteral("Preview_") + guid));
    if (fromDatabaseWorker)
        emit ZemvoRuntime::getDatabaseService()->worker()->signalAttachmentUnused(guid);
    else
        ZemvoMessageEnvironment::current().removeAttachmentCopies(guid);
    // Polled rather than checked once, since the removal runs on the transfer worker's thread.
    QTRY_VERIFY(!QFile::exists(getAttachmentsDir().filePath(guid)));
    QTRY_VERIFY(!QFile::exists(getAttachmentsDir().filePath(guid + QStringLiteral("_tmp"))));
    QTRY_VERIFY(!QFile::exists(getPreviewDir().filePath(QStringLiteral("Preview_") + guid)));
}

// A preview the transfer worker cannot remove (its folder read-only for
// that thread) goes into the files table for the database worker's later
// removal; the rest goes at once.
void TestZemvoRuntimeFileTransfer::unremovableCopyIsRecordedForLater()
{
    const QByteArray key = QByteArrayLiteral("8c1f3b0a7d2e4f6091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f7a8");
    // The files table needs an open database, both for the worker's entry and for the query below.
    QVERIFY(ZemvoDBAdapter::initializeDB(zemvo::SecretString(key.constData(), std::size_t(key.size())), nullptr));
    const QString guid = QStringLiteral("0D1E7E00-0000-4000-8000-000000000003");
    const QString preview = getPreviewDir().filePath(QStringLiteral("Preview_") + guid);
    touch(getAttachmentsDir().filePath(guid));
    touch(preview);
    ZemvoFileTransferThread *worker = ZemvoRuntime::getFileTransferService()->worker();
    std::unique_ptr<ReadOnlyFolder> readOnly;
    // Runs on the worker's thread, the one the restriction has to apply to. The blocking call
    // makes sure it is in force before the command is sent, and keeps the captured reference
    // valid. The call would deadlock if the worker lived in the calling thread.
    QMetaObject::invokeMethod(worker, [&] { readOnly = std::make_unique<ReadOnlyFolder>(getPreviewDir().path()); },
                              Qt::BlockingQueuedConnection);
    QVERIFY(ZemvoRuntime::fileTransferCommand(ZemvoFileTransferThread::removeLocalCopiesCommand, guid));
    QTRY_VERIFY(!QFile::exists(getAttachmentsDir().filePath(guid)));
    // The list must hold the preview's full path and nothing else, so the attachment that could be
    // removed leaves no entry.
    QTRY_COMPARE(ZemvoDBFilesTable::getEntries(0), QStringList{preview});
    QVERIFY(QFile::exists(preview));
    // The guard is released on the thread that made it, and before the local pointer goes out of
    // scope, which would destroy it on the test's thread instead.
    QMetaObject::invokeMethod(worker, [&] { readOnly.reset(); }, Qt::BlockingQueuedConnection);
    ZemvoDBFilesTable::deleteEntry(preview);
    ZemvoDBAdapter::closeDatabase();
}

// After the shutdown the facade has no service to pass work to, so each request must return false
// at once, with no signal to wait for.
void TestZemvoRuntimeFileTransfer::refusedWithoutTheService()
{
    ZemvoRuntime::shutdown();
    QVERIFY(!ZemvoRuntime::isStarted());
    QCOMPARE(ZemvoRuntime::getFileTransferService(), nullptr);
    QVERIFY(!ZemvoRuntime::fileTransferCommand(4, QStringLiteral("X")));
    QVERIFY(!ZemvoRuntime::scheduleDownload(QStringLiteral("X"), QString(), QByteArray(), QString(), false, false));
    QVERIFY(!ZemvoRuntime::scheduleUpload(QString(), QString(), FileInfo(), 0));
    QVERIFY(!ZemvoRuntime::loginFileTransferProxy(1));
    QVERIFY(!ZemvoRuntime::logoutFileTransfer());
}

int main(int argc, char **argv)
{
    // The application object comes first, as the spies and queued signals need its event loop. It
    // also outlives the test object, whose destruction ends the store's owner and removes the
    // temporary folders.
    QCoreApplication app(argc, argv);
    TestZemvoRuntimeFileTransfer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZemvoRuntimeFileTransfer.moc"
