#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <memory>
#include <optional>

namespace ZemvoCore {

class ZemvoKeyPair;

// The stored key pairs as they were when a sign-in sync began, read in one
// query, so that decoders on other threads find the pair a packet names
// without the store. Read-only once taken: a look-up hands out copies, and
// consuming a pair still goes to the store on the committing thread. A pair
// made after the snapshot is not in it; its look-up says so, and the store
// is asked instead. The private keys stay sealed as they are stored.
class ZemvoKeyPairSnapshot
{
public:
    // Reads the store (the database mutex, this thread's connection).
    static std::shared_ptr<const ZemvoKeyPairSnapshot> take();
    ~ZemvoKeyPairSnapshot();
    ZemvoKeyPairSnapshot(const ZemvoKeyPairSnapshot &) = delete;
    ZemvoKeyPairSnapshot &operator=(const ZemvoKeyPairSnapshot &) = delete;

    // Copies of the pairs under the id, oldest first, owned by the caller;
    // no value for an id the snapshot does not hold. Any thread.
    std::optional<QList<ZemvoKeyPair *>> pairsWithID(int identifier) const;
    int size() const { return m_count; }

private:
    ZemvoKeyPairSnapshot() = default;

    QHash<int, QList<ZemvoKeyPair *>> m_pairs;
    int m_count = 0;
};

} // namespace ZemvoCore
