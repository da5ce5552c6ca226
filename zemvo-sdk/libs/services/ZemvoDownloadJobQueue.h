#pragma once

#include <QList>
#include <QMutex>

class ZemvoDownloadJobContext;

// The process-wide ordered list of download jobs. Only the head job's
// messages may be committed. The download worker appends; the commit worker
// does the rest; one mutex guards the list.
class ZemvoDownloadJobQueue
{
public:
    static ZemvoDownloadJobQueue &instance();

    void enqueueJob(ZemvoDownloadJobContext *job);
    ZemvoDownloadJobContext *headJob();
    // True when the job is the head, after discarded (completed) jobs at the
    // head were removed and handed to deleteLater.
    bool isHeadOfQueue(ZemvoDownloadJobContext *job);
    bool dequeueJob(ZemvoDownloadJobContext *job);
    // Takes the whole queue at once.
    QList<ZemvoDownloadJobContext *> takeAll();
    int size();

private:
    bool isHeadLocked(ZemvoDownloadJobContext *job);

    QMutex m_mutex;
    QList<ZemvoDownloadJobContext *> m_jobs;
};
