// A plain source: what is pushed into it goes on, in the format it was
// given (a video stream can be published with no camera behind it).
#pragma once

#include "NplAVFormat.h"
#include "NplNode.h"

#include <mutex>

class NplSourceNode : public NPLNode
{
public:
    NplSourceNode() : NPLNode("Source") {}

    void setFormat(const NPLAVFormat &format);
    NPLAVFormat format();
    void push(NPLAVPacket *packet) { emit(packet); }

private:
    std::mutex m_mutex;
    NPLAVFormat m_format; // guarded by m_mutex
};
