#pragma once

#include "PopcornAddress.h"

#include <cstdint>
#include <string>

// What the conference-hub network layer reports. Every call comes on the
// layer's receive thread; implementations hand work to their own threads.
// onConnected runs while the layer holds its connection-map lock, and may
// send from inside (the lock is re-entrant).
class NotificationManager
{
public:
    virtual ~NotificationManager() = default;

    virtual void onConnectionClosed(const PopcornAddress &address, bool networkChange) = 0;
    virtual void onConnected(const PopcornAddress &address, bool viaPrimary) = 0;
    // The data is valid only during the call.
    virtual void onMessage(const PopcornAddress &address, uint16_t packetId, const uint8_t *data, int32_t size) = 0;
    virtual void onActiveSpeaker(const std::string &text) = 0;
    // A packet on a channel other than 0 (media); valid only during the
    // call. Listeners that carry no media ignore it.
    virtual void onMediaPacket(const PopcornAddress &, uint16_t /*channel*/, uint16_t /*packetId*/,
                               const uint8_t * /*data*/, int32_t /*size*/)
    {
    }
};
