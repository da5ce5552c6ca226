#include "CoreRecipientChains.h"

#include <zemvocrypto/identity.h>

namespace zcore {

RecipientChains &RecipientChains::instance()
{
    // Never destroyed: senders may still run while static objects go.
    static auto *chains = new RecipientChains;
    return *chains;
}

identity_chain *RecipientChains::copyOf(const Bytes &key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_chains.find(key);
    return it == m_chains.end() ? nullptr : identity_chain_copy(it->second);
}

void RecipientChains::keep(const Bytes &key, const identity_chain *validated)
{
    identity_chain *copy = identity_chain_copy(validated);
    if (!copy)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_chains.size() >= maxChains) {
        for (auto &entry : m_chains)
            identity_chain_destroy(&entry.second);
        m_chains.clear();
    }
    auto [it, added] = m_chains.emplace(key, copy);
    if (!added)
        identity_chain_destroy(&copy);
}

} // namespace zcore
