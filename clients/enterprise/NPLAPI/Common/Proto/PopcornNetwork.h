#pragma once

#include "PopcornAddress.h"

#include <cstdint>
#include <string>

class NotificationManager;

// The conference-hub network layer: one connection per address pair, one
// calling-protocol message per packet (packet id = its MessageType).
class PopcornNetwork
{
public:
    virtual bool connect(const PopcornAddress &address, NotificationManager *listener) = 0;
    virtual void disconnect(const PopcornAddress &address) = 0;
    virtual void disconnectAll() = 0;
    virtual bool send(const PopcornAddress &address, uint16_t channel, uint16_t packetId, const std::string &data) = 0;
    virtual bool isCongested(const PopcornAddress &address) = 0;
    virtual bool isDown(const PopcornAddress &address) = 0;
    virtual void postActiveSpeaker(const std::string &text) = 0;
    virtual ~PopcornNetwork() = default;
};
