/*
 * Keeps a list of nodes with one reference on each, guarded by the scene's mutex. A node enters
 * once, by add, append or adopt, and a null or repeated node gives -1. Teardown follows one order:
 * unlink, shut down, release.
 */
#include "NplScene.h"

#include "NplNode.h"

#include <algorithm>

NPLScene::~NPLScene()
{
    std::vector<NPLNode *> nodes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        nodes.swap(m_nodes);
        m_last = nullptr;
    }
    // Every thread ends before any node goes, so no packet is under way.
    for (NPLNode *node : nodes) {
        node->unlinkAll();
        node->shutdown();
    }
    for (NPLNode *node : nodes)
        node->release();
}

bool NPLScene::containsLocked(NPLNode *node) const
{
    return std::find(m_nodes.begin(), m_nodes.end(), node) != m_nodes.end();
}

int NPLScene::adopt(NPLNode *node)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!node || containsLocked(node))
        return -1;
    m_nodes.push_back(node->retain());
    return 0;
}

int NPLScene::add(NPLNode *node)
{
    if (adopt(node) != 0)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_last = node;
    return 0;
}

int NPLScene::append(NPLNode *node)
{
    NPLNode *previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // append needs a node to link on from, so the first one must come through add.
        if (!node || !m_last || containsLocked(node))
            return -1;
        previous = m_last;
        m_nodes.push_back(node->retain());
        m_last = node;
    }
    previous->linkTo(node);
    return 0;
}

int NPLScene::connect(NPLNode *sink, NPLNode *from)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!sink || !from || !containsLocked(sink) || !containsLocked(from))
        return -1;
    from->linkTo(sink);
    return 0;
}

int NPLScene::remove(NPLNode *node)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
        if (it == m_nodes.end())
            return -1;
        m_nodes.erase(it);
        // With A, B, C entered in that order and C last, removing C makes B the place of the next
        // append.
        if (m_last == node)
            m_last = m_nodes.empty() ? nullptr : m_nodes.back();
    }
    // Done outside the mutex, since shutdown may have to wait for a thread to end; the reference
    // taken from the list keeps the node alive until the release.
    node->unlinkAll();
    node->shutdown();
    node->release();
    return 0;
}
