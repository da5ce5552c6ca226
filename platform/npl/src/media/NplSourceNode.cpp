/*
 * Guards the format with a mutex and hands it out by value.
 */
#include "NplSourceNode.h"

void NplSourceNode::setFormat(const NPLAVFormat &format)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_format = format;
}

NPLAVFormat NplSourceNode::format()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_format;
}
