/*
 * Gives the concrete nodes their reference counting, links and packet delivery. linkTo records a
 * link on both sides, so unlinkAll can clear it from either end; a link itself holds no reference.
 * A packet travels by emit calling consume on each output, which by default calls emit again. The
 * outputs are copied under the link mutex and served after it is released, so consume runs with no
 * link mutex held by emit.
 */
#include "NplNode.h"

#include <algorithm>

NPLNode::NPLNode(std::string kind) : m_kind(std::move(kind)) {}

NPLNode::~NPLNode() = default;

NPLNode *NPLNode::retain()
{
    m_refs.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void NPLNode::release()
{
    // The count starts at 1 for the creator. Acquire-release order lets the thread that deletes
    // the node see what other threads wrote before their own release.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void NPLNode::linkTo(NPLNode *next)
{
    if (!next || next == this)
        return;
    // Two link locks: always this node's first, then the next one's; a
    // cycle is never built, so the order holds.
    std::scoped_lock lock(m_linkMutex, next->m_linkMutex);
    if (std::find(m_outputs.begin(), m_outputs.end(), next) == m_outputs.end()) {
        m_outputs.push_back(next);
        next->m_inputs.push_back(this);
    }
}

static void eraseOne(std::vector<NPLNode *> &list, NPLNode *node)
{
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
}

void NPLNode::unlinkAll()
{
    std::vector<NPLNode *> outputs, inputs;
    {
        // The lists are emptied first, then each neighbour is locked alone, so this call never
        // holds two link mutexes at once.
        std::lock_guard<std::mutex> lock(m_linkMutex);
        outputs.swap(m_outputs);
        inputs.swap(m_inputs);
    }
    for (NPLNode *next : outputs) {
        std::lock_guard<std::mutex> lock(next->m_linkMutex);
        eraseOne(next->m_inputs, this);
    }
    for (NPLNode *previous : inputs) {
        std::lock_guard<std::mutex> lock(previous->m_linkMutex);
        eraseOne(previous->m_outputs, this);
    }
}

std::vector<NPLNode *> NPLNode::inputs()
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    for (NPLNode *previous : m_inputs)
        previous->retain();
    return m_inputs;
}

void NPLNode::emit(NPLAVPacket *packet)
{
    if (!packet || m_paused || m_muted)
        return;
    std::vector<NPLNode *> outputs;
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        // Retained under the lock, so a node unlinked meanwhile stays alive until its consume
        // returns.
        for (NPLNode *next : m_outputs)
            outputs.push_back(next->retain());
    }
    for (NPLNode *next : outputs) {
        if (!next->paused())
            next->consume(packet);
        next->release();
    }
}

int NPLNode::raiseEvent(int event, int64_t)
{
    if (event == NPL_NODE_START)
        m_started = true;
    else if (event == NPL_NODE_STOP)
        m_started = false;
    return 0;
}

int NPLNode::setProperty(const std::string &name, const void *value, int length)
{
    if (name == "mute" && value && length == 1) {
        m_muted = *static_cast<const uint8_t *>(value) != 0;
        return 0;
    }
    return -1;
}
