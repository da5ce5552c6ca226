// Moving I420 pictures between GStreamer buffers and media packets.
#pragma once

#include <gst/gst.h>

struct NPLAVPacket;

namespace npl {

// A new packet with the sample's I420 picture; null when it has none.
NPLAVPacket *packetFromVideoSample(GstSample *sample);
// A new buffer in GStreamer's I420 layout; null when it cannot be made.
GstBuffer *bufferFromVideoPacket(const NPLAVPacket *packet);

} // namespace npl
