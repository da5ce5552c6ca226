#pragma once

// The object store as a test uses it: s3rver (tools/object-store/serve.js)
// on a free port of 127.0.0.1 over a temporary folder, with one bucket; it
// refuses every request not signed (Signature Version 4) with its
// credentials.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class ObjectStoreProcess
{
public:
    static inline const QString bucket = QStringLiteral("zemvo-files");
    static inline const QString accessKey = QStringLiteral("S3RVER");
    static inline const QString secret = QStringLiteral("S3RVER");
    static inline const QString region = QStringLiteral("us-east-1");

    ObjectStoreProcess();
    ~ObjectStoreProcess();

    bool isRunning() const { return m_port != 0; }
    QString error() const { return m_error; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }
    // The file that holds an object's stored bytes.
    QString objectPath(const QString &name) const;
    QByteArray objectBytes(const QString &name) const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
