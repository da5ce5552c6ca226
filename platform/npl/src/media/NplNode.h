// A node of a media scene. Packets travel from a node to the nodes linked
// after it; links are plain pointers that the scene keeps true (it unlinks
// a node before it lets it go), while each packet's trip holds a reference
// on the nodes it reaches. A paused or muted node passes nothing on.
//
// Threads: sources push from their own threads; the link list has its own
// mutex, held only to copy it, so no lock of a caller is ever taken on a
// media thread.
#pragma once

#include "npl/NPLMedia.h"

#include "NplMediaCount.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct NPLNode
{
    explicit NPLNode(std::string kind);
    NPLNode(const NPLNode &) = delete;
    NPLNode &operator=(const NPLNode &) = delete;

    NPLNode *retain();
    void release();

    const std::string &kind() const { return m_kind; }

    void linkTo(NPLNode *next);
    // Takes the node out of every link, both ways.
    void unlinkAll();
    // The nodes linked before this one, each retained: release them.
    std::vector<NPLNode *> inputs();

    // Hands the packet to every linked node (the caller keeps its own
    // reference), unless paused or muted.
    void emit(NPLAVPacket *packet);
    // What arrives from a linked node; by default it passes on.
    virtual void consume(NPLAVPacket *packet) { emit(packet); }
    // A pull source makes one packet when asked (a puller asks).
    virtual void produce() {}
    virtual int raiseEvent(int event, int64_t value);
    virtual int setProperty(const std::string &name, const void *value, int length);
    // Ends the node's threads; the scene calls it before letting go, on
    // the caller's thread, so no media thread ever joins itself.
    virtual void shutdown() {}

    void setPaused(bool paused) { m_paused = paused; }
    bool paused() const { return m_paused; }
    bool muted() const { return m_muted; }

protected:
    virtual ~NPLNode();
    bool started() const { return m_started; }

private:
    std::string m_kind;
    std::atomic<int> m_refs{1};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_muted{false};
    std::atomic<bool> m_started{false};
    std::mutex m_linkMutex;
    std::vector<NPLNode *> m_outputs; // guarded by m_linkMutex
    std::vector<NPLNode *> m_inputs;  // guarded by m_linkMutex
    npl::MediaCounted m_counted;
};
