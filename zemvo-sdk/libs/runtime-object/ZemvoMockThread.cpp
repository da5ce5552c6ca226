/*
 * Runs a web-socket server on a thread of its own. Requests arrive as queued signals from the
 * service, become protobuf frames and go to the client at the head of the list. Frames from
 * clients take the opposite path: opened with the active session's context, then parsed and
 * logged. One recursive lock guards the server pointer and the client list, because serverPort()
 * can be called from other threads.
 */
#include "ZemvoMockThread.h"

#include "ZemvoMockService.h"
#include "ZemvoProtoSerializer.h"
#include "ZemvoRuntimeLog.h"

#include "Switchboard.pb.h"

#include <zemvocore/ZemvoCore.h>

#include <QHostAddress>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

// The service must be a ZemvoMockService, as the cast is unchecked. The worker has no parent,
// since moveToThread() refuses an object with one.
ZemvoMockThread::ZemvoMockThread(QThread *thread, QObject *service)
    : m_service(service)
{
    thread->setObjectName(QStringLiteral("ZemvoMockThread"));
    moveToThread(thread);
    auto *mock = static_cast<ZemvoMockService *>(service);
    // Queued explicitly, so the slots run on the worker's event loop whichever thread emits; a
    // signal emitted before the loop starts waits for it.
    const auto q = Qt::QueuedConnection;
    connect(mock, &ZemvoMockService::signalInit, this, &ZemvoMockThread::slotInit, q);
    connect(mock, &ZemvoMockService::signalSendMessage, this, &ZemvoMockThread::slotSendMessage, q);
    connect(mock, &ZemvoMockService::signalSendEndSync, this, &ZemvoMockThread::slotSendEndSync, q);
    connect(mock, &ZemvoMockService::signalSendDisconnect, this, &ZemvoMockThread::slotSendDisconnect, q);
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
}

ZemvoMockThread::~ZemvoMockThread()
{
    QWriteLocker locker(&m_lock);
    // Each client leaves the list before its delete, so a disconnected signal raised meanwhile
    // finds nothing to remove.
    while (!m_clients.isEmpty())
        delete m_clients.takeFirst();
    qCDebug(lcRuntime, "MOCK THREAD: Worker Destroyed.");
}

quint16 ZemvoMockThread::serverPort() const
{
    QReadLocker locker(&m_lock);
    return m_server && m_server->isListening() ? m_server->serverPort() : 0;
}

void ZemvoMockThread::slotInit()
{
    QWriteLocker locker(&m_lock);
    auto *mock = static_cast<ZemvoMockService *>(m_service);
    m_server = new QWebSocketServer(mock->serverName(), QWebSocketServer::NonSecureMode, this);
    connect(m_server, &QWebSocketServer::newConnection, this, &ZemvoMockThread::slotNewConnection, Qt::QueuedConnection);
    // The cast keeps the low 16 bits: 22222 passes unchanged, while 65536 becomes 0, for which Qt
    // picks a port. If listening fails, serverPort() stays 0.
    m_server->listen(QHostAddress::LocalHost, quint16(mock->port()));
}

QByteArray ZemvoMockThread::serialize(const SwitchboardMessage &frame, bool created, const char *creationError)
{
    // The caller passes the has_ test of the submessage it has just made. Either failure is logged
    // with the frame's text and yields an empty array.
    if (!created) {
        qCDebug(lcRuntime).noquote() << QString::fromLatin1(creationError) + QString::fromStdString(frame.DebugString());
        return QByteArray();
    }
    QByteArray bytes;
    if (!ZemvoProtoSerializer::serialize(frame, &bytes)) {
        qCDebug(lcRuntime).noquote() << QStringLiteral("MOCK THREAD: Error - Failed to Serialize Message:\n")
                                            + QString::fromStdString(frame.DebugString());
        return QByteArray();
    }
    return bytes;
}

void ZemvoMockThread::slotNewConnection()
{
    QWriteLocker locker(&m_lock);
    QWebSocket *client = m_server ? m_server->nextPendingConnection() : nullptr;
    if (!client)
        return;
    m_clients.append(client);
    connect(client, &QWebSocket::binaryMessageReceived, this, &ZemvoMockThread::slotReceiveAndDecrypt);
    // A client that leaves is dropped, so the next send reaches one that
    // is still there.
    connect(client, &QWebSocket::disconnected, this, [this, client]() {
        // deleteLater() is used because the socket is still emitting. removeOne() is false when
        // slotSendDisconnect() or the destructor has already taken the client and sees to its
        // deletion.
        QWriteLocker lock(&m_lock);
        if (m_clients.removeOne(client))
            client->deleteLater();
    });
    SwitchboardMessage frame;
    frame.mutable_logon()->set_response(true);
    // Sent to the new client directly, since sendToFirst() would reach an older one if several are
    // connected.
    client->sendBinaryMessage(serialize(frame, frame.has_logon(), "MOCK THREAD: Error - Failed to create logon protobuf:\n"));
}

// The caller must hold the write lock and have checked that the list is not empty, which first()
// requires.
void ZemvoMockThread::sendToFirst(const QByteArray &frame)
{
    m_clients.first()->sendBinaryMessage(frame);
}

void ZemvoMockThread::slotSendMessage(qlonglong msn, qlonglong timestamp, qlonglong usecs, qlonglong readtime,
                                      qlonglong msgType, const QString &userIDHash, const QString &appIDHash,
                                      const QString &msgID, const QString &vgroupID)
{
    QWriteLocker locker(&m_lock);
    if (m_clients.isEmpty()) {
        qCDebug(lcRuntime, "MOCK THREAD: No client connected, aborting send.");
        return;
    }
    SwitchboardMessage frame;
    SwitchboardMessage_DownloadMessage *d = frame.mutable_download_message();
    d->set_seq_number(msn);
    d->set_timestamp(timestamp);
    d->set_micro_secs(usecs);
    d->set_read_timestamp(readtime);
    d->set_message_type(msgType);
    d->set_from_uname(userIDHash.toStdString());
    d->set_from_appid(appIDHash.toStdString());
    d->set_message_id(msgID.toStdString());
    d->set_vgroup_id(vgroupID.toStdString());
    sendToFirst(serialize(frame, frame.has_download_message(),
                          "MOCK THREAD: Error - Failed to create download message protobuf:\n"));
}

void ZemvoMockThread::slotSendEndSync()
{
    QWriteLocker locker(&m_lock);
    if (m_clients.isEmpty()) {
        qCDebug(lcRuntime, "MOCK THREAD: No client connected, aborting send.");
        return;
    }
    SwitchboardMessage frame;
    // The mutable accessor alone creates the empty submessage, which makes has_sync_end() true.
    frame.mutable_sync_end();
    sendToFirst(serialize(frame, frame.has_sync_end(), "MOCK THREAD: Error - Failed to create end-sync protobuf:\n"));
}

void ZemvoMockThread::slotSendDisconnect()
{
    QWriteLocker locker(&m_lock);
    if (m_clients.isEmpty()) {
        qCDebug(lcRuntime, "MOCK THREAD: No client connected, aborting disconnect.");
        return;
    }
    while (!m_clients.isEmpty()) {
        // Taken off the list before close(), so the disconnected handler leaves the deletion to
        // this loop.
        QWebSocket *client = m_clients.takeFirst();
        if (client->state() == QAbstractSocket::ConnectedState)
            client->close(QWebSocketProtocol::CloseCodeNormal, QString());
        client->deleteLater();
    }
}

void ZemvoMockThread::slotReceiveAndDecrypt(const QByteArray &data)
{
    ZemvoSessionRef session = getActiveSession();
    if (!session)
        return;
    int32_t status = 0;
    ZemvoContextRef context = activeSessionGetActiveContext(session, &status);
    QByteArray plain;
    CFDataRef in = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(data.constData()), data.size());
    CFDataRef out = nullptr;
    // The bytes are copied, so out can be released below. Without a context or after a failed
    // decryption, plain stays empty and still goes to the parser.
    if (context && zemvoContextDecServerSessionBytes(context, in, &out) && out)
        plain = QByteArray(reinterpret_cast<const char *>(CFDataGetBytePtr(out)), int(CFDataGetLength(out)));
    CFRelease(in);
    if (out)
        CFRelease(out);
    slotReceivedProtobufMsg(plain);
}

void ZemvoMockThread::slotReceivedProtobufMsg(const QByteArray &data)
{
    SwitchboardMessage frame;
    if (!frame.ParseFromArray(data.constData(), data.size())) {
        qCDebug(lcRuntime, "MOCK THREAD: Error - Protocol Buffer Parsing Error.");
        return;
    }
    // A device sync is only logged; other frames that parse are ignored.
    if (frame.has_device_sync())
        qCDebug(lcRuntime, "MOCK THREAD: Received device sync message.");
}
