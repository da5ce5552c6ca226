#include "ZemvoRequestNewDeviceContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoDeviceTransfer.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSocket.h"

namespace {

DeviceTransferStats restoreStats()
{
    DeviceTransferStats stats;
    stats.kind = DeviceTransferStats::Restore;
    return stats;
}

} // namespace

ZemvoRequestNewDeviceContext::ZemvoRequestNewDeviceContext(const QString &username, qint64 transaction,
                                                           const QString &version, DeviceLinkKeys *keys)
    : ZemvoSocketRequestContext(ZemvoAppContext::getPushDeviceURL(), ZemvoRequestType::RequestNewDevice, 0, version,
                                true)
    , userHash(username.isEmpty() ? QString() : userIdHash(username.toLower()))
    , transactionId(transaction)
    , linkKeys(keys)
    , stats(restoreStats())
    , m_receiver(keys, &stats)
{
    qRegisterMetaType<ZemvoRequestNewDeviceContext *>("ZemvoRequestNewDeviceContext*");
    maxMessageBytes = ZemvoDeviceTransfer::kMaxLinkMessageBytes;
}

void ZemvoRequestNewDeviceContext::addSessionHeaders()
{
    sessionRequest.setRawHeader("zemvo-user-hash", QByteArray());
    sessionRequest.setRawHeader("zemvo-transaction-id", QByteArray());
    sessionRequest.setRawHeader("zemvo-accept-message-backup", "1");
}

void ZemvoRequestNewDeviceContext::buildSocketRequest()
{
    sessionRequest.setUrl(QUrl(socketUrl));
    addSessionHeaders();
    sessionRequest.setRawHeader("zemvo-user-hash", userHash.toLatin1());
    sessionRequest.setRawHeader("zemvo-transaction-id", transactionId ? QByteArray::number(transactionId) : QByteArray());
    sessionRequest.setRawHeader("zemvo-accept-message-backup", "1");
}

bool ZemvoRequestNewDeviceContext::isRequestConfigured()
{
    if (!sessionRequest.rawHeader("zemvo-user-hash").isEmpty()
        && !sessionRequest.rawHeader("zemvo-transaction-id").isEmpty())
        return true;
    qCWarning(lcServices).noquote() << kindName() + ": Network request not configured.";
    return false;
}

// A message after the hand-over completed (a replay, or one the server sent
// twice) is dropped: the keys and backup received stay as they were.
void ZemvoRequestNewDeviceContext::slotReceivedMsg(const QByteArray &message)
{
    if (socketState == SessionClosed) {
        qCWarning(lcServices).noquote() << kindName() + ": a message after the hand-over ended was refused.";
        return;
    }
    markActivity();
    const DeviceTransferReceiver::Step step = m_receiver.handleFrame(message);
    if (m_receiver.syncStarted() && !m_syncAnnounced) {
        m_syncAnnounced = true;
        emit signalDeviceSyncStarted();
    }
    if (m_receiver.hasRootKeys())
        rootKeys = m_receiver.takeRootKeys();
    if (step == DeviceTransferReceiver::Step::WaitForMore) {
        socketState = SessionOpened;
        return;
    }
    if (step == DeviceTransferReceiver::Step::Failed) {
        result = -1;
        resultText = m_receiver.errorText();
        qCDebug(lcServices).noquote() << kindName() + ": Error - " + resultText;
    }
    processResponse();
}

void ZemvoRequestNewDeviceContext::processResponse()
{
    if (socketState == SessionClosed)
        return;
    socketState = SessionClosed;
    if (socket)
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    emit signalRequestCompleted(this);
}

bool ZemvoRequestNewDeviceContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
