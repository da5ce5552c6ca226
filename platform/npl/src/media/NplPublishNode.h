// The node a published stream ends in: it encodes what reaches it (VP8
// pictures, Opus sound at 48 kHz mono) and hands each encoded packet to
// the hub connection's send callback, on the encoder's thread.
#pragma once

#include "NplGstPipeline.h"
#include "NplNode.h"

#include <mutex>

class NplPublishNode : public NPLNode
{
public:
    enum class Media { Video, Audio };

    NplPublishNode(Media media, NPLHubSendCallback send, void *user);

    void consume(NPLAVPacket *packet) override;
    void shutdown() override;

protected:
    ~NplPublishNode() override;

private:
    bool ensureEncoder(const NPLAVPacket *packet);
    GstBuffer *toBuffer(const NPLAVPacket *packet) const;
    void onEncoded(GstSample *sample);

    const Media m_media;
    const NPLHubSendCallback m_send;
    void *const m_user;
    std::mutex m_mutex;
    npl::GstPipeline m_encoder; // guarded by m_mutex, like the three below
    int m_width = 0;
    int m_height = 0;
    bool m_closed = false;
};
