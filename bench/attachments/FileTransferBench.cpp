// A 256 MiB file up and down through the file transfer service, as the
// program moves a file (encrypted on the way up, signed requests, 8 MiB
// parts, the worker on its own thread; on the way down written to disk and
// authenticated under its key before it counts as there), against curl
// putting and getting the same bytes (Signature Version 4, unsigned
// payload) to and from the same store (s3rver on loopback). Rounds
// alternate; the figures are medians in MiB/s. Then the peak memory of a
// 1 GiB file up and down, above the idle process, against curl's peak for
// the same transfer (measured first, in the fresh process).
//
//   bench_file_transfer [--mib N] [--memory-mib N]
#include "BenchTiming.h"
#include "ObjectStoreProcess.h"

#include "ZemvoDataDirectories.h"
#include "ZemvoFileTransferService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int rounds = 3;

struct Stored {
    QString guid;
    QString domain;
    QByteArray key;
};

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

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(name) + ':'))
            return line.mid(int(qstrlen(name)) + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// From here on VmHWM is the peak since now.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

class Bench
{
public:
    Bench(ObjectStoreProcess &store, ZemvoFileTransferService &service, const QString &folder)
        : m_store(store), m_service(service), m_folder(folder)
    {
    }

    // Seconds to store the file; the stored object in `stored`.
    double upload(const QString &path, Stored *stored)
    {
        QEventLoop loop;
        bool ok = false;
        const auto done = QObject::connect(&m_service, &ZemvoFileTransferService::fileUploadCompleted, &loop,
                                           [&](const QString &, const QString &guid, const ZemvoCore::FileInfo &info) {
                                               const ZemvoCloudLocation where = info.metadata.cloudLocations.at(0);
                                               *stored = {guid, where.domain, where.key};
                                               ok = true;
                                               loop.quit();
                                           });
        const auto failed = QObject::connect(&m_service, &ZemvoFileTransferService::fileUploadError, &loop,
                                             [&loop] { loop.quit(); });
        QElapsedTimer clock;
        clock.start();
        m_service.scheduleUpload(QStringLiteral("bench"), path, ZemvoCore::FileInfo(), 0);
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        QObject::disconnect(done);
        QObject::disconnect(failed);
        // The local copy the upload keeps goes: the next download must
        // come from the store.
        QFile::remove(getAttachmentsDir().filePath(stored->guid));
        return ok ? seconds : -1;
    }

    double download(const Stored &stored)
    {
        QFile::remove(getAttachmentsDir().filePath(stored.guid));
        QEventLoop loop;
        bool ok = false;
        const auto done = QObject::connect(&m_service, &ZemvoFileTransferService::fileDownloadCompleted, &loop,
                                           [&](const QString &guid) {
                                               ok = guid == stored.guid;
                                               loop.quit();
                                           });
        const auto failed = QObject::connect(&m_service, &ZemvoFileTransferService::fileDownloadError, &loop,
                                             [&loop] { loop.quit(); });
        QElapsedTimer clock;
        clock.start();
        m_service.scheduleDownload(stored.guid, stored.domain, stored.key, QString(), false, false);
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        QObject::disconnect(done);
        QObject::disconnect(failed);
        QFile::remove(getAttachmentsDir().filePath(stored.guid));
        return ok ? seconds : -1;
    }

    // curl with `args` on the store's object `name`; seconds, -1 on failure.
    double curl(const QString &name, const QStringList &args)
    {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral("curl"),
                      QStringList{QStringLiteral("-sS"), QStringLiteral("-f"), QStringLiteral("--aws-sigv4"),
                                  QStringLiteral("aws:amz:%1:s3").arg(ObjectStoreProcess::region),
                                  QStringLiteral("--user"),
                                  ObjectStoreProcess::accessKey + QLatin1Char(':') + ObjectStoreProcess::secret,
                                  QStringLiteral("-H"), QStringLiteral("x-amz-content-sha256: UNSIGNED-PAYLOAD")}
                          + args
                          + QStringList{m_store.url() + QLatin1Char('/') + ObjectStoreProcess::bucket
                                        + QLatin1Char('/') + name});
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            std::fprintf(stderr, "curl failed: %s\n", process.readAllStandardError().constData());
            return -1;
        }
        return clock.nsecsElapsed() / 1e9;
    }

    double curlPut(const QString &path, const QString &name) { return curl(name, {QStringLiteral("-T"), path}); }
    double curlGet(const QString &name)
    {
        const QString target = m_folder + QStringLiteral("/curl-down.bin");
        const double seconds = curl(name, {QStringLiteral("-o"), target});
        QFile::remove(target);
        return seconds;
    }
    void curlDelete(const QString &name) { curl(name, {QStringLiteral("-X"), QStringLiteral("DELETE")}); }

private:
    ObjectStoreProcess &m_store;
    ZemvoFileTransferService &m_service;
    QString m_folder;
};

double mibPerSecond(qint64 bytes, double seconds)
{
    return seconds > 0 ? bytes / 1048576.0 / seconds : 0;
}

qint64 argument(const QStringList &args, const QString &name, qint64 fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toLongLong() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    if (qEnvironmentVariableIsEmpty("ZEMVO_SOURCE_DIR"))
        qputenv("ZEMVO_SOURCE_DIR", ZEMVO_SOURCE_DIR);
    const qint64 bytes = argument(app.arguments(), QStringLiteral("--mib"), 256) * 1048576;
    const qint64 memoryBytes = argument(app.arguments(), QStringLiteral("--memory-mib"), 1024) * 1048576;

    QTemporaryDir data;
    setupDataDirectories(data.path());
    ObjectStoreProcess store;
    if (!store.isRunning()) {
        std::fprintf(stderr, "bench_file_transfer: %s\n", qPrintable(store.error()));
        return 1;
    }
    ZemvoFileTransferService service;
    service.loginS3(ObjectStoreProcess::bucket, ObjectStoreProcess::accessKey, ObjectStoreProcess::secret, store.url(),
                    ObjectStoreProcess::region, 1);
    Bench bench(store, service, data.path());

    // The peak of a large file up and down, above the idle process; curl's
    // peak for the same two transfers. First, while the process is fresh:
    // what a transfer leaves in the allocator would otherwise count as idle.
    const QString curlObject = QStringLiteral("CURL-BENCH");
    const QString large = data.filePath(QStringLiteral("large.bin"));
    if (!writeRandomFile(large, memoryBytes))
        return 1;
    const qint64 idle = statusBytes("VmRSS");
    resetPeak();
    Stored big;
    const bool moved = bench.upload(large, &big) > 0 && bench.download(big) > 0;
    const qint64 peak = statusBytes("VmHWM");
    bench.curlDelete(big.guid);
    bench.curlPut(large, curlObject);
    bench.curlGet(curlObject);
    bench.curlDelete(curlObject);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    if (!moved || idle < 0 || peak < 0)
        return 1;
    const QByteArray memoryWhat =
        QStringLiteral("file up and down, %1 MiB: peak memory above idle").arg(memoryBytes >> 20).toUtf8();
    bench::report(memoryWhat.constData(), "MiB", "curl's peak",
                  {(peak - idle) / 1048576.0, children.ru_maxrss / 1024.0});
    QFile::remove(large);

    const QString source = data.filePath(QStringLiteral("source.bin"));
    if (!writeRandomFile(source, bytes))
        return 1;
    const bench::Pair uploads = bench::compare(
        [&] {
            Stored stored;
            const double seconds = bench.upload(source, &stored);
            bench.curlDelete(stored.guid);
            return mibPerSecond(bytes, seconds);
        },
        [&] { return mibPerSecond(bytes, bench.curlPut(source, curlObject)); }, rounds);
    const QByteArray size = QByteArray::number(bytes >> 20) + " MiB";
    bench::report(("file upload, " + size).constData(), "MiB/s", "curl put", uploads);

    // One object each to fetch again and again.
    Stored stored;
    if (bench.upload(source, &stored) < 0 || bench.curlPut(source, curlObject) < 0)
        return 1;
    const bench::Pair downloads = bench::compare([&] { return mibPerSecond(bytes, bench.download(stored)); },
                                                 [&] { return mibPerSecond(bytes, bench.curlGet(curlObject)); },
                                                 rounds);
    bench::report(("file download, " + size).constData(), "MiB/s", "curl get", downloads);
    bench.curlDelete(stored.guid);
    bench.curlDelete(curlObject);
    QFile::remove(source);
    return 0;
}
