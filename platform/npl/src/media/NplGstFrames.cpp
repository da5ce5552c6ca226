#include "NplGstFrames.h"

#include "NplAVPacket.h"

#include <gst/video/video.h>
#include <libyuv/planar_functions.h>

namespace npl {

NPLAVPacket *packetFromVideoSample(GstSample *sample)
{
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    GstVideoFrame frame;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420 ||
        !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return nullptr;
    NPLAVPacket *packet = NPLAVPacket::createI420(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    if (packet)
        libyuv::I420Copy(static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                         GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
                         static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1)),
                         GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1),
                         static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2)),
                         GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2), packet->plane(0), packet->strides[0],
                         packet->plane(1), packet->strides[1], packet->plane(2), packet->strides[2], packet->width,
                         packet->height);
    gst_video_frame_unmap(&frame);
    return packet;
}

GstBuffer *bufferFromVideoPacket(const NPLAVPacket *packet)
{
    GstVideoInfo info;
    if (!gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, guint(packet->width), guint(packet->height)))
        return nullptr;
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    GstVideoFrame frame;
    if (!buffer || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE)) {
        if (buffer)
            gst_buffer_unref(buffer);
        return nullptr;
    }
    libyuv::I420Copy(packet->plane(0), packet->strides[0], packet->plane(1), packet->strides[1], packet->plane(2),
                     packet->strides[2], static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                     GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
                     static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1)),
                     GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1),
                     static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2)),
                     GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2), packet->width, packet->height);
    gst_video_frame_unmap(&frame);
    return buffer;
}

} // namespace npl
