#pragma once

#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

class QThread;
class QWebSocket;
class QWebSocketServer;
class SwitchboardMessage;

// The mock push channel's worker: a plain web-socket server on the local
// host that greets every client with a logon frame and sends download,
// end-of-sync and disconnect events on request.
class ZemvoMockThread : public QObject
{
    Q_OBJECT
public:
    ZemvoMockThread(QThread *thread, QObject *service);
    ~ZemvoMockThread() override;

    quint16 serverPort() const;

public slots:
    void slotInit();
    void slotSendMessage(qlonglong msn, qlonglong timestamp, qlonglong usecs, qlonglong readtime, qlonglong msgType,
                         const QString &userIDHash, const QString &appIDHash, const QString &msgID,
                         const QString &vgroupID);
    void slotSendEndSync();
    void slotSendDisconnect();
    void slotNewConnection();
    void slotReceiveAndDecrypt(const QByteArray &data);
    void slotReceivedProtobufMsg(const QByteArray &data);

private:
    void sendToFirst(const QByteArray &frame);
    static QByteArray serialize(const SwitchboardMessage &frame, bool created, const char *creationError);

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QObject *m_service;
    QWebSocketServer *m_server = nullptr;
    QList<QWebSocket *> m_clients;
};
