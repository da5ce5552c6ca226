// Shows each picture to a callback (the self-view) and passes it on; a
// change of picture size is reported first as a format event.
#pragma once

#include "NplNode.h"

class NplPacketMonitorNode : public NPLNode
{
public:
    NplPacketMonitorNode(NPLMonitorCallback callback, void *userData)
        : NPLNode("PacketMonitor"), m_callback(callback), m_userData(userData)
    {
    }

    void consume(NPLAVPacket *packet) override;

private:
    const NPLMonitorCallback m_callback;
    void *const m_userData;
    // Only the thread of the source before it calls consume.
    int m_width = 0;
    int m_height = 0;
};
