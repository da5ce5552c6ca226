#pragma once

#include <npl/NPLMedia.h>

// Where the camera's self-view pictures go (the hub connection hands them
// to the call participants model). Called on a media thread; the packet is
// valid only during the call.
class LocalPreviewSink
{
public:
    virtual ~LocalPreviewSink() = default;
    virtual void deliverLocalPreview(NPLAVPacket *packet) = 0;
};
