#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QNetworkReply;
class ZemvoS3Store;

// Puts one local file into the store under an object name: one PUT for a
// small file, a multipart upload of ZemvoS3Store::partSize parts for a
// large one (a failed multipart upload is aborted on the store). Only one
// part is held in memory at a time.
class ZemvoS3Upload : public QObject
{
    Q_OBJECT
public:
    ZemvoS3Upload(const ZemvoS3Store *store, const QString &sourcePath, const QString &objectName,
                  QObject *parent = nullptr);

    void start();
    void cancel();
    QString objectName() const { return m_object; }

signals:
    void progress(qint64 sent, qint64 total);
    // ok false with a readable reason.
    void finished(bool ok, const QString &error);

private:
    void putWhole();
    void beginMultipart();
    void putNextPart();
    void completeMultipart();
    void fail(const QString &error);
    bool replyFailed(QNetworkReply *reply, QString *error);
    void watch(QNetworkReply *reply, qint64 base, qint64 length);

    const ZemvoS3Store *m_store;
    QString m_object;
    QFile m_file;
    qint64 m_total = 0;
    QString m_uploadId;
    QStringList m_etags;
    QPointer<QNetworkReply> m_reply;
    bool m_done = false;
};
