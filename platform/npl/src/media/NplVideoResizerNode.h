// Scales I420 pictures down to fit a largest size, keeping their shape
// (even sides); smaller pictures pass unchanged.
#pragma once

#include "NplNode.h"

class NplVideoResizerNode : public NPLNode
{
public:
    NplVideoResizerNode(int maxWidth, int maxHeight)
        : NPLNode("VideoResizer"), m_maxWidth(maxWidth), m_maxHeight(maxHeight)
    {
    }

    void consume(NPLAVPacket *packet) override;

private:
    const int m_maxWidth;
    const int m_maxHeight;
};
