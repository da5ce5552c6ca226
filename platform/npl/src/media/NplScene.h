// A scene: the nodes of one stream source and their links. It holds a
// reference on every node in it; the node added or appended last is where
// the next append links on. Removing a node unlinks it and ends its
// threads before the reference goes, on the caller's thread.
#pragma once

#include "npl/NPLMedia.h"

#include "NplMediaCount.h"

#include <mutex>
#include <vector>

struct NPLScene
{
    NPLScene() = default;
    ~NPLScene();
    NPLScene(const NPLScene &) = delete;
    NPLScene &operator=(const NPLScene &) = delete;

    int add(NPLNode *node);
    int append(NPLNode *node);
    // Holds the node without making it the place of the next append.
    int adopt(NPLNode *node);
    int connect(NPLNode *sink, NPLNode *from);
    int remove(NPLNode *node);

private:
    bool containsLocked(NPLNode *node) const;

    std::mutex m_mutex;
    std::vector<NPLNode *> m_nodes; // guarded by m_mutex, like m_last
    NPLNode *m_last = nullptr;
    npl::MediaCounted m_counted;
};
