// Turns BGRA pictures into I420 (the only output format there is); I420
// passes unchanged.
#pragma once

#include "NplNode.h"

class NplVideoConverterNode : public NPLNode
{
public:
    NplVideoConverterNode() : NPLNode("VideoConverter") {}

    void consume(NPLAVPacket *packet) override;
};
