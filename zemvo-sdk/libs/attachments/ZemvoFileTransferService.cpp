/*
 * Passes transfer requests from its own thread to a worker on a second thread, and the worker's
 * answers back. A public call checks that the worker exists and emits a private-use signal; Qt
 * queues it because the worker lives elsewhere. Results take the reverse path, signal to signal.
 * The constructor builds the worker, connects it and starts the thread, and the destructor undoes
 * this in the opposite order.
 */
#include "ZemvoFileTransferService.h"

#include "ZemvoFileTransferThread.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFileTransfer)

ZemvoFileTransferService::ZemvoFileTransferService(QObject *parent) : QObject(parent)
{
    // Queued signals copy their arguments through the meta type system, so the file info types
    // must be registered before the first one is emitted.
    registerFileInfoMetaTypes();
    setObjectName(QStringLiteral("ZemvoFileTransferService"));
    m_thread.setObjectName(QStringLiteral("ZemvoFileTransferThread"));
    {
        QWriteLocker locker(&m_lock);
        // Made without a parent, because moveToThread refuses an object that has one.
        m_worker = new ZemvoFileTransferThread;
        m_worker->moveToThread(&m_thread);
    }
    connectWorker();
    // Requests emitted before the thread's event loop runs wait in the worker's queue.
    m_thread.start();
}

ZemvoFileTransferService::~ZemvoFileTransferService()
{
    ZemvoFileTransferThread *worker;
    {
        // The pointer is cleared under the lock first, so that from here on available() refuses
        // new requests while the old worker is taken down.
        QWriteLocker locker(&m_lock);
        worker = m_worker;
        m_worker = nullptr;
    }
    // The worker and its replies belong to the transfer thread: they go
    // there, before the thread ends.
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    // The worker is deleted while the event loop still runs, since the blocking call above needs
    // that loop to answer; after quit() it would wait forever. The same wait would deadlock if
    // this destructor ran on the transfer thread. A QThread must have ended before it is
    // destroyed, hence wait().
    m_thread.quit();
    m_thread.wait();
}

// The lock covers the reading of the pointer, not its later use: the object belongs to the
// transfer thread.
ZemvoFileTransferThread *ZemvoFileTransferService::worker() const
{
    QReadLocker locker(&m_lock);
    return m_worker;
}

// Must run once per worker: a second run would deliver every request and every result twice. A new
// request or result needs its line here, or it is emitted and goes nowhere.
void ZemvoFileTransferService::connectWorker()
{
    using S = ZemvoFileTransferService;
    using W = ZemvoFileTransferThread;
    connect(this, &S::signalCommand, m_worker, &W::slotCommand);
    connect(this, &S::signalScheduleDownload, m_worker, &W::slotScheduleDownload);
    connect(this, &S::signalScheduleDownloadByteArray, m_worker, &W::slotScheduleDownloadByteArray);
    connect(this, &S::signalScheduleUpload, m_worker, &W::slotScheduleUpload);
    connect(this, &S::signalScheduleUploadByteArray, m_worker, &W::slotScheduleUploadByteArray);
    connect(this, &S::signalScheduleUploadData, m_worker, &W::slotScheduleUploadData);
    connect(this, &S::signalLogin, m_worker, &W::slotLogin);
    connect(this, &S::signalLoginProxy, m_worker, &W::slotLoginProxy);
    connect(this, &S::signalLogout, m_worker, &W::slotLogout);
    connect(m_worker, &W::statusChanged, this, &S::statusChanged);
    connect(m_worker, &W::fileDownloadOpen, this, &S::fileDownloadOpen);
    connect(m_worker, &W::fileDownloadCompleted, this, &S::fileDownloadCompleted);
    connect(m_worker, &W::fileDownloadProgress, this, &S::fileDownloadProgress);
    connect(m_worker, &W::fileDownloadError, this, &S::fileDownloadError);
    connect(m_worker, &W::fileUploadCompleted, this, &S::fileUploadCompleted);
    connect(m_worker, &W::fileUploadProgress, this, &S::fileUploadProgress);
    connect(m_worker, &W::fileUploadError, this, &S::fileUploadError);
    connect(m_worker, &W::fileDownloadLinkImagesCompleted, this, &S::fileDownloadLinkImagesCompleted);
    connect(m_worker, &W::fileDownloadPinnedFileCompleted, this, &S::fileDownloadPinnedFileCompleted);
    connect(m_worker, &W::fileDownloadPinnedLinkImagesCompleted, this, &S::fileDownloadPinnedLinkImagesCompleted);
    connect(m_worker, &W::fileUploadLinkImagesCompleted, this, &S::fileUploadLinkImagesCompleted);
    connect(m_worker, &W::fileUploadPinnedFileCompleted, this, &S::fileUploadPinnedFileCompleted);
    connect(m_worker, &W::fileUploadPinnedLinkImagesCompleted, this, &S::fileUploadPinnedLinkImagesCompleted);
}

// The caller picks the log level: the logins report a missing worker as critical, the other
// requests as a debug line.
bool ZemvoFileTransferService::available(bool critical) const
{
    if (worker())
        return true;
    if (critical)
        qCCritical(lcFileTransfer) << "FILE TRANSFER SERVICE: Transfer thread not available.";
    else
        qCDebug(lcFileTransfer) << "FILE TRANSFER SERVICE: Transfer thread not available.";
    return false;
}

// True means that the request was queued. Whether the worker accepts the command or the guid shows
// later, through its signals or its log.
bool ZemvoFileTransferService::command(int command, const QString &guid)
{
    if (!available(false))
        return false;
    emit signalCommand(command, guid);
    return true;
}

bool ZemvoFileTransferService::scheduleDownload(const QString &guid, const QString &domain, const QByteArray &key,
                                                const QString &newFileName, bool showStatus, bool openAfterDownload)
{
    if (!available(false))
        return false;
    emit signalScheduleDownload(guid, domain, key, newFileName, showStatus, openAfterDownload);
    return true;
}

bool ZemvoFileTransferService::scheduleDownloadByteArray(const QString &guid, const QString &domain,
                                                         const QByteArray &key, int flags)
{
    if (!available(false))
        return false;
    emit signalScheduleDownloadByteArray(guid, domain, key, flags);
    return true;
}

bool ZemvoFileTransferService::scheduleUpload(const QString &convo, const QString &newFileName,
                                              const ZemvoCore::FileInfo &fileInfo, int flags)
{
    if (!available(false))
        return false;
    emit signalScheduleUpload(convo, newFileName, fileInfo, flags);
    return true;
}

// The contents are an implicitly shared QByteArray, so queueing them copies a reference and not
// the bytes.
bool ZemvoFileTransferService::scheduleUploadByteArray(const QByteArray &contents, const QString &guid,
                                                       const QByteArray &key, int flags)
{
    if (!available(false))
        return false;
    emit signalScheduleUploadByteArray(contents, guid, key, flags);
    return true;
}

bool ZemvoFileTransferService::scheduleUploadData(const QString &convo, const QString &label, const QByteArray &contents,
                                                  const ZemvoCore::FileInfo &fileInfo)
{
    if (!available(false))
        return false;
    emit signalScheduleUploadData(convo, label, contents, fileInfo);
    return true;
}

// The log line names the step and none of the settings, as the key and the secret are among them.
// True does not mean usable settings: the worker checks those itself.
bool ZemvoFileTransferService::loginS3(const QString &bucketId, const QString &key, const QString &secret,
                                       const QString &url, const QString &region, int locale)
{
    qCInfo(lcFileTransfer) << "FILE TRANSFER SERVICE: Configuring S3 File service.";
    if (!available(true))
        return false;
    emit signalLogin(bucketId, key, secret, url, region, locale);
    return true;
}

bool ZemvoFileTransferService::loginProxy(int locale)
{
    qCInfo(lcFileTransfer) << "FILE TRANSFER SERVICE: Configuring Zemvo Proxy File service.";
    if (!available(true))
        return false;
    emit signalLoginProxy(locale);
    return true;
}

// Queued behind the requests made before it, so the worker has started on those by the time it
// logs out.
bool ZemvoFileTransferService::logout()
{
    if (!available(false))
        return false;
    emit signalLogout();
    return true;
}
