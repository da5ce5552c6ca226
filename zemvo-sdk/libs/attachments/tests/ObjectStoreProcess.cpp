/*
 * Starts s3rver under node for a test and learns its port from what it prints; the destructor
 * stops it again. A constructor that fails leaves the port at 0 and the reason in the error text,
 * so a test asks isRunning() before it uses the address. Stored objects are read straight from the
 * server's folder, past its HTTP interface.
 */
#include "ObjectStoreProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

ObjectStoreProcess::ObjectStoreProcess()
{
    const QString folder = qEnvironmentVariable("ZEMVO_SOURCE_DIR") + QStringLiteral("/tools/object-store");
    if (!QFile::exists(folder + QStringLiteral("/node_modules/s3rver/package.json"))) {
        m_error = QStringLiteral("s3rver is not installed (scripts/install-deps)");
        return;
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("node"),
                    {folder + QStringLiteral("/serve.js"), m_folder.path(), QStringLiteral("0"), bucket});
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    // Gathered over all reads, as the line with the port may arrive in pieces or after other
    // output.
    QByteArray output;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        // Waits at most a second at a time, so that a node process that died is noticed long
        // before the minute is over.
        m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
        output += m_process.readAll();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return;
        }
    }
    m_error = QStringLiteral("s3rver did not start: ") + QString::fromUtf8(output);
}

ObjectStoreProcess::~ObjectStoreProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // Ten seconds to end by itself, then it is killed; the second wait reaps it before
        // QProcess is destroyed.
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

QString ObjectStoreProcess::objectPath(const QString &name) const
{
    return m_folder.filePath(bucket + QLatin1Char('/') + name + QStringLiteral("._S3rver_object"));
}

QByteArray ObjectStoreProcess::objectBytes(const QString &name) const
{
    QFile file(objectPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
