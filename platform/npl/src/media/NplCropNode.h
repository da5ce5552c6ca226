// Cuts the middle of the given size out of each I420 picture; a picture
// no larger than that passes unchanged.
#pragma once

#include "NplNode.h"

class NplCropNode : public NPLNode
{
public:
    NplCropNode(int width, int height) : NPLNode("Crop"), m_width(width), m_height(height) {}

    void consume(NPLAVPacket *packet) override;

private:
    const int m_width;
    const int m_height;
};
