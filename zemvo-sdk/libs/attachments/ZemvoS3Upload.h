#pragma once

#include <QFile>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QNetworkReply;
class ZemvoObjectStore;

// Puts one local file into the store under an object name: one PUT for a
// small file, a multipart upload of ZemvoObjectStore::partSize parts for a
// large one (a failed multipart upload is aborted on the store). A few
// parts are on their way at once, so that the store takes one while the
// next comes; no more than those are held in memory. A multipart upload
// reports its id and the unbroken run of parts the store took from the
// first, so that it can go on from there later.
class ZemvoS3Upload : public QObject
{
    Q_OBJECT
public:
    ZemvoS3Upload(const ZemvoObjectStore *store, const QString &sourcePath, const QString &objectName,
                  QObject *parent = nullptr);

    // Before start: go on with the multipart upload of that id after the
    // parts already taken. A store that no longer knows the id gets a new
    // multipart upload.
    void resumeFrom(const QString &uploadId, const QStringList &etags);
    void start();
    void cancel();
    // Stops without a word and leaves the store's multipart upload as it
    // is, for a later resume (the program is closing).
    void suspend();
    QString objectName() const { return m_object; }

signals:
    void progress(qint64 sent, qint64 total);
    // A multipart upload began or the store took one more part.
    void partsChanged(const QString &uploadId, const QStringList &etags);
    // ok false with a readable reason.
    void finished(bool ok, const QString &error);

private:
    void putWhole();
    void beginMultipart();
    void putNextParts();
    void putPart(int index);
    void partFinished(QNetworkReply *reply);
    QStringList takenRun() const;
    void reportProgress();
    void abortParts();
    void restartMultipart();
    void completeMultipart();
    void fail(const QString &error);
    bool replyFailed(QNetworkReply *reply, QString *error);
    void watch(QNetworkReply *reply, qint64 base, qint64 length);

    // Parts on their way at once.
    static constexpr int partsInFlight = 2;
    struct PartInFlight {
        int index = 0;
        qint64 sent = 0;
    };

    const ZemvoObjectStore *m_store;
    QString m_object;
    QFile m_file;
    qint64 m_total = 0;
    qint64 m_reported = -1; // the most progress reported
    QString m_uploadId;
    QStringList m_etags;          // the store's tags, by part; empty while on its way
    int m_nextPart = 0;           // the next part to send
    int m_partCount = 0;
    int m_runReported = 0;        // the run of taken parts last reported
    qint64 m_takenBytes = 0;      // of the parts the store took
    QHash<QNetworkReply *, PartInFlight> m_parts;
    QPointer<QNetworkReply> m_reply;
    bool m_done = false;
    bool m_resuming = false; // the next part goes to an id from before
};
