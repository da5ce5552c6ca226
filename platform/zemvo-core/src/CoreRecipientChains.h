#pragma once

#include "CoreBytes.h"

#include <map>
#include <mutex>

struct identity_chain;

namespace zcore {

// Recipient devices' identity chains that validated, by the SHA-256 of their
// plain values (root identifier and key, node identifier, key and
// signature). The server names a recipient's devices again for each message
// sent to them, each time with a fresh ephemeral key but the same chain; a
// copy of the chain checked before keeps its parsed keys and its
// validation, so only the ephemeral key's signature is checked anew. Any
// other value is a different entry; nothing that failed is kept.
// Process-wide, locked on its own, bounded: when full it starts over.
class RecipientChains
{
public:
    static constexpr std::size_t maxChains = 4096;

    static RecipientChains &instance();

    // A copy of the validated chain of that key, or null.
    identity_chain *copyOf(const Bytes &key);
    // Keeps a copy of a chain that has just validated.
    void keep(const Bytes &key, const identity_chain *validated);

private:
    std::mutex m_mutex;
    std::map<Bytes, identity_chain *> m_chains;
};

} // namespace zcore
