// A 300 MiB file up and down through a store slowed to a few tens of MiB a
// second (the store's loopback relay): the progress the window shows moves
// on all the way, and the process's memory stays flat, for the file is
// never held whole.
#include "ObjectStoreProcess.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoFileTransferService.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr qint64 fileBytes = 300LL * 1024 * 1024;
constexpr qint64 storeRate = 48LL * 1024 * 1024;
constexpr qint64 memoryAllowance = 64LL * 1024 * 1024;
constexpr int transferTimeoutMs = 600000;

// The resident set of this process, in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

QByteArray sha512Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha512);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

// Random bytes written a piece at a time.
bool writeRandomFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray piece(4 * 1024 * 1024, '\0');
    for (qint64 left = size; left > 0; left -= piece.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(piece.data()), piece.size() / 4);
        if (file.write(piece.constData(), qMin<qint64>(left, piece.size())) < 0)
            return false;
    }
    return true;
}

// What the window sees of one guid's transfer while it moves: each
// progress value, and the highest resident set seen meanwhile.
struct Watch {
    QList<float> progress;
    qint64 peak = 0;
};

} // namespace

class TestZemvoLargeTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void progressMovesAndMemoryStaysFlat();

private:
    QTemporaryDir m_data;
    std::unique_ptr<ObjectStoreProcess> m_store;
    std::unique_ptr<ZemvoFileTransferService> m_service;
};

void TestZemvoLargeTransfer::initTestCase()
{
    setupDataDirectories(m_data.path());
    // The store's relay passes no more than this a second each way.
    qputenv("ZEMVO_STORE_RATE", QByteArray::number(storeRate));
    m_store = std::make_unique<ObjectStoreProcess>();
    qunsetenv("ZEMVO_STORE_RATE");
    QVERIFY2(m_store->isRunning(), qPrintable(m_store->error()));
    m_service = std::make_unique<ZemvoFileTransferService>();
    QVERIFY(m_service->loginS3(ObjectStoreProcess::bucket, ObjectStoreProcess::accessKey, ObjectStoreProcess::secret,
                               m_store->url(), ObjectStoreProcess::region, 1));
}

void TestZemvoLargeTransfer::progressMovesAndMemoryStaysFlat()
{
    const QString source = m_data.filePath(QStringLiteral("large.bin"));
    QVERIFY(writeRandomFile(source, fileBytes));
    const QByteArray sourceHash = sha512Of(source);
    const qint64 idle = residentBytes();
    QVERIFY(idle > 0);

    QHash<QString, Watch> watched; // by status ("uploading", "downloading")
    connect(m_service.get(), &ZemvoFileTransferService::statusChanged, this,
            [&watched](const QString &, const QString &status, float progress, const QString &) {
                Watch &watch = watched[status];
                watch.progress << progress;
                watch.peak = qMax(watch.peak, residentBytes());
            });

    QSignalSpy uploaded(m_service.get(), &ZemvoFileTransferService::fileUploadCompleted);
    QSignalSpy uploadFailed(m_service.get(), &ZemvoFileTransferService::fileUploadError);
    m_service->scheduleUpload(QStringLiteral("convo-1"), source, ZemvoCore::FileInfo(), 0);
    QVERIFY(uploaded.wait(transferTimeoutMs));
    QVERIFY(uploadFailed.isEmpty());
    const QString guid = uploaded.at(0).at(1).toString();
    const ZemvoCloudLocation location =
        uploaded.at(0).at(2).value<ZemvoCore::FileInfo>().metadata.cloudLocations.at(0);

    // The copy the upload kept goes, so the download has to come through
    // the slow store.
    QVERIFY(QFile::remove(getAttachmentsDir().filePath(guid)));
    const QString target = m_data.filePath(QStringLiteral("large-down.bin"));
    QSignalSpy downloaded(m_service.get(), &ZemvoFileTransferService::fileDownloadCompleted);
    QSignalSpy downloadFailed(m_service.get(), &ZemvoFileTransferService::fileDownloadError);
    m_service->scheduleDownload(guid, location.domain, location.key, target, true, false);
    QVERIFY(downloaded.wait(transferTimeoutMs));
    QVERIFY(downloadFailed.isEmpty());
    QVERIFY(sha512Of(target) == sourceHash);

    for (const QString &status : {QStringLiteral("uploading"), QStringLiteral("downloading")}) {
        const Watch watch = watched.value(status);
        // At 48 MiB a second, 300 MiB take about six seconds: the bar
        // moves many times, never back.
        QSet<int> steps;
        for (int i = 0; i < watch.progress.size(); ++i) {
            if (i > 0)
                QVERIFY2(watch.progress.at(i) >= watch.progress.at(i - 1),
                         qPrintable(QStringLiteral("%1: %2 after %3").arg(status).arg(watch.progress.at(i)).arg(watch.progress.at(i - 1))));
            steps.insert(int(watch.progress.at(i) * 100));
        }
        QVERIFY2(steps.size() >= 20, qPrintable(QStringLiteral("%1: %2 steps").arg(status).arg(steps.size())));
        QVERIFY2(watch.progress.last() > 0.99f, qPrintable(status));
        QVERIFY2(watch.peak - idle < memoryAllowance,
                 qPrintable(QStringLiteral("%1: %2 MiB above idle").arg(status).arg((watch.peak - idle) >> 20)));
    }
}

QTEST_GUILESS_MAIN(TestZemvoLargeTransfer)
#include "tst_ZemvoLargeTransfer.moc"
