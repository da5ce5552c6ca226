#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;
class ZemvoObjectStore;

// Fetches one object into a partial file, appending to what an earlier,
// interrupted attempt left there (a ranged GET); the bytes stream to the
// file as they arrive. The partial file is the caller's to check and
// move: nothing here calls it complete.
class ZemvoS3Download : public QObject
{
    Q_OBJECT
public:
    ZemvoS3Download(const ZemvoObjectStore *store, const QString &objectName, const QString &partialPath,
                    QObject *parent = nullptr);
    ~ZemvoS3Download() override;

    void start();
    void cancel();
    QString objectName() const { return m_object; }

signals:
    void progress(qint64 received, qint64 total);
    void finished(bool ok, const QString &error);

private:
    void onHeaders();
    void onReadyRead();
    void onFinished();
    void fail(const QString &error);

    const ZemvoObjectStore *m_store;
    QString m_object;
    QString m_partialPath;
    int m_fd = -1;
    qint64 m_offset = 0;
    qint64 m_written = 0;
    qint64 m_total = -1;
    bool m_headersSeen = false;
    bool m_done = false;
    QPointer<QNetworkReply> m_reply;
};
