/*
 * Calls the callback on the thread that delivers the packet, before the packet goes on; packets
 * other than I420 skip the callback but are still passed on.
 */
#include "NplPacketMonitorNode.h"

#include "NplAVFormat.h"
#include "NplAVPacket.h"

void NplPacketMonitorNode::consume(NPLAVPacket *packet)
{
    if (m_callback && packet->kind == NPLAVPacket::Kind::I420) {
        // The stored size starts at 0 by 0, so the first picture also brings a format event.
        if (packet->width != m_width || packet->height != m_height) {
            m_width = packet->width;
            m_height = packet->height;
            NPLAVFormat format;
            format.subtype = "YUV420P";
            format.width = m_width;
            format.height = m_height;
            m_callback(m_userData, NPL_MONITOR_FORMAT, nullptr, &format);
        }
        m_callback(m_userData, NPL_MONITOR_FRAME, packet, nullptr);
    }
    emit(packet);
}
