// Captures an X11 screen or one window as BGRA pictures when a puller asks,
// once started. The windows on the exclusion list (the program's own) are
// painted black where they lie on the screen, so they never leave the
// machine.
#pragma once

#include "NplNode.h"

#include <cstdint>
#include <mutex>
#include <vector>

struct _XDisplay;

class NplScreenCaptureNode : public NPLNode
{
public:
    // windowId 0: capture screen `screenId`.
    NplScreenCaptureNode(int64_t screenId, uint64_t windowId, std::vector<uint64_t> excluded);

    void produce() override;
    void shutdown() override;

protected:
    ~NplScreenCaptureNode() override;

private:
    void blankExcluded(NPLAVPacket *picture, unsigned long root);

    const int64_t m_screenId;
    const uint64_t m_windowId;
    const std::vector<uint64_t> m_excluded;
    std::mutex m_mutex; // the display is used by one thread at a time
    _XDisplay *m_display = nullptr;
    bool m_closed = false;
};
