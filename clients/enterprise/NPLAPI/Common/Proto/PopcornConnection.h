#pragma once

#include "PopcornAddress.h"

#include <npl/NPL.h>

#include <cstdint>
#include <string>

class NotificationManager;

// One connection to one hub address pair. Every operation runs under the
// connection's lock; the NPL connection's user data (slot 0) and queue
// context point here, which is how events find it.
class PopcornConnection
{
public:
    explicit PopcornConnection(NotificationManager *listener);
    ~PopcornConnection();
    PopcornConnection(const PopcornConnection &) = delete;
    PopcornConnection &operator=(const PopcornConnection &) = delete;

    bool connect(const PopcornAddress &address, NPLPort *port, NPLNetQueue *queue);
    void disconnect();
    bool send(uint16_t channel, uint16_t packetId, const std::string &data);
    bool isCongested();
    bool isDown();
    // Gives up the NPL connection; later calls find none.
    void release();

    NotificationManager *listener() const { return m_listener; }
    PopcornAddress address();
    bool viaPrimary();
    // Routes channel 0 to the queue once the connection is up.
    void routeChannelZero(NPLNetQueue *queue);

private:
    NotificationManager *m_listener;
    NPLConnection *m_connection = nullptr;
    PopcornAddress m_address;
    bool m_viaPrimary = true;
    NPLLock *m_lock;
};
