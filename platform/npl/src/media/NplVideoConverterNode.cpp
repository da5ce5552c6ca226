#include "NplVideoConverterNode.h"

#include "NplAVPacket.h"

#include <libyuv/convert.h>

void NplVideoConverterNode::consume(NPLAVPacket *packet)
{
    if (packet->kind != NPLAVPacket::Kind::BGRA) {
        emit(packet);
        return;
    }
    npl::PacketRef out(NPLAVPacket::createI420(packet->width, packet->height));
    if (!out)
        return;
    // libyuv's "ARGB" is B, G, R, A in memory: the X server's 32-bit order.
    libyuv::ARGBToI420(packet->plane(0), packet->strides[0], out->plane(0), out->strides[0], out->plane(1),
                       out->strides[1], out->plane(2), out->strides[2], packet->width, packet->height);
    emit(out.get());
}
