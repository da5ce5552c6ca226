#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QThread>

class ZemvoMockThread;

// The local imitation of the messaging server's push channel, created by
// the runtime in its mock mode only. Its signals are the control interface
// (queued to the worker); nothing in the program emits them.
class ZemvoMockService : public QObject
{
    Q_OBJECT
public:
    ZemvoMockService(const QString &serverName, int port);
    ~ZemvoMockService() override;

    QString serverName() const { return m_serverName; }
    int port() const { return m_port; }
    // The port the server listens on (0 before it listens).
    quint16 listeningPort() const;

signals:
    void signalInit();
    void signalSendMessage(qlonglong msn, qlonglong timestamp, qlonglong usecs, qlonglong readtime, qlonglong msgType,
                           const QString &userIDHash, const QString &appIDHash, const QString &msgID,
                           const QString &vgroupID);
    void signalSendEndSync();
    void signalSendDisconnect();

private:
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QThread m_thread;
    ZemvoMockThread *m_worker = nullptr;
    QString m_serverName;
    int m_port;
};
