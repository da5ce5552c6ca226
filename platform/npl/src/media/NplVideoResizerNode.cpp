/*
 * Passes on what already fits and packets that are not I420; a larger picture is scaled into a new
 * packet.
 */
#include "NplVideoResizerNode.h"

#include "NplAVPacket.h"

#include <libyuv/scale.h>

void NplVideoResizerNode::consume(NPLAVPacket *packet)
{
    if (packet->kind != NPLAVPacket::Kind::I420 || (packet->width <= m_maxWidth && packet->height <= m_maxHeight)) {
        emit(packet);
        return;
    }
    // The tighter side decides. For 1000x502 into 500x500 the scale is 0.5, which gives 500x251,
    // and clearing the lowest bit makes it 500x250. A very thin picture keeps at least 2 pixels a
    // side.
    const double scale = std::min(double(m_maxWidth) / packet->width, double(m_maxHeight) / packet->height);
    const int width = std::max(2, int(packet->width * scale) & ~1);
    const int height = std::max(2, int(packet->height * scale) & ~1);
    npl::PacketRef out(NPLAVPacket::createI420(width, height));
    if (!out)
        return;
    libyuv::I420Scale(packet->plane(0), packet->strides[0], packet->plane(1), packet->strides[1], packet->plane(2),
                      packet->strides[2], packet->width, packet->height, out->plane(0), out->strides[0],
                      out->plane(1), out->strides[1], out->plane(2), out->strides[2], width, height,
                      libyuv::kFilterBox);
    emit(out.get());
}
