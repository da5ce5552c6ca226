#include "PopcornConnection.h"

#include "NPLLockHeld.h"

#include "PopcornLog.h"

#include "ZemvoLogger.h"

namespace {

QString logged(const std::string &address)
{
    return ZemvoLogger::redacted(QString::fromStdString(address));
}

} // namespace

PopcornConnection::PopcornConnection(NotificationManager *listener) : m_listener(listener), m_lock(NPLLockCreate()) {}

PopcornConnection::~PopcornConnection()
{
    release();
    NPLLockDestroy(m_lock);
}

bool PopcornConnection::connect(const PopcornAddress &address, NPLPort *port, NPLNetQueue *queue)
{
    NPLLockHeld held(m_lock);
    if (!m_address.addressPrimary.empty() || !m_address.addressSecondary.empty())
        return m_address == address;
    qCInfo(lcPopcorn).noquote().nospace() << "[VV PC] NPLPortConnectDual: addressPrimary: "
                                          << logged(address.addressPrimary)
                                          << ";  addressSecondary: " << logged(address.addressSecondary);
    NPLConnection *connection = nullptr;
    const int result = NPLPortConnectDual(port, address.addressPrimary.c_str(), address.addressSecondary.c_str(),
                                          &connection);
    if (result == 2) {
        qCCritical(lcPopcorn).noquote() << "[VV PC] NPLPortConnectDual failed!\n";
        return false;
    }
    m_connection = connection;
    m_address = address;
    m_viaPrimary = result == 0;
    qCInfo(lcPopcorn).noquote() << "[VV PC] Connected to popcorn in address " +
                                       logged(m_viaPrimary ? address.addressPrimary : address.addressSecondary);
    const bool queued = NPLConnectionSetQueue(m_connection, queue, this) == 0;
    NPLConnectionSetUserData(m_connection, 0, this);
    return queued;
}

void PopcornConnection::disconnect()
{
    NPLLockHeld held(m_lock);
    if (m_connection)
        NPLConnectionDisconnect(m_connection);
}

bool PopcornConnection::send(uint16_t channel, uint16_t packetId, const std::string &data)
{
    NPLLockHeld held(m_lock);
    if (!m_connection)
        return false;
    NPLPacket *packet = NPLPacketFromData(data.data(), uint32_t(data.size()), packetId);
    return NPLConnectionSend(m_connection, channel, packet) == 0;
}

bool PopcornConnection::isCongested()
{
    NPLLockHeld held(m_lock);
    return !m_connection || NPLConnectionIsCongested(m_connection);
}

bool PopcornConnection::isDown()
{
    NPLLockHeld held(m_lock);
    return !m_connection || NPLConnectionGetState(m_connection) == NPL_STATE_DOWN;
}

void PopcornConnection::release()
{
    NPLLockHeld held(m_lock);
    if (m_connection) {
        NPLConnectionRelease(m_connection);
        m_connection = nullptr;
    }
}

PopcornAddress PopcornConnection::address()
{
    NPLLockHeld held(m_lock);
    return m_address;
}

bool PopcornConnection::viaPrimary()
{
    NPLLockHeld held(m_lock);
    return m_viaPrimary;
}

void PopcornConnection::routeChannelZero(NPLNetQueue *queue)
{
    NPLLockHeld held(m_lock);
    if (m_connection)
        NPLConnectionSetChannelQueue(m_connection, 0, queue, this);
}
