#include "NplCropNode.h"

#include "NplAVPacket.h"

#include <libyuv/planar_functions.h>

void NplCropNode::consume(NPLAVPacket *packet)
{
    if (packet->kind != NPLAVPacket::Kind::I420 || (packet->width <= m_width && packet->height <= m_height)) {
        emit(packet);
        return;
    }
    const int width = std::min(m_width, packet->width) & ~1;
    const int height = std::min(m_height, packet->height) & ~1;
    // Even offsets keep the chroma planes aligned with the picture.
    const int left = ((packet->width - width) / 2) & ~1;
    const int top = ((packet->height - height) / 2) & ~1;
    npl::PacketRef out(NPLAVPacket::createI420(width, height));
    if (!out)
        return;
    libyuv::I420Copy(packet->plane(0) + top * packet->strides[0] + left, packet->strides[0],
                     packet->plane(1) + top / 2 * packet->strides[1] + left / 2, packet->strides[1],
                     packet->plane(2) + top / 2 * packet->strides[2] + left / 2, packet->strides[2],
                     out->plane(0), out->strides[0], out->plane(1), out->strides[1], out->plane(2), out->strides[2],
                     width, height);
    emit(out.get());
}
