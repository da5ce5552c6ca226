#include "ZemvoKeyPairSnapshot.h"

#include "ZemvoKeyPair.h"

namespace ZemvoCore {

namespace {

ZemvoKeyPair *copyOf(const ZemvoKeyPair &pair)
{
    auto *copy = new ZemvoKeyPair(pair.dnd, pair.expireTime, pair.identifier, pair.privateKey, pair.publicKey,
                                  pair.timestamp);
    copy->threshold = pair.threshold;
    copy->setId(pair.id());
    copy->setModified(false);
    return copy;
}

} // namespace

std::shared_ptr<const ZemvoKeyPairSnapshot> ZemvoKeyPairSnapshot::take()
{
    std::shared_ptr<ZemvoKeyPairSnapshot> snapshot(new ZemvoKeyPairSnapshot);
    const QList<ZemvoKeyPair *> pairs = ZemvoKeyPair::allKeyPairs();
    for (ZemvoKeyPair *pair : pairs)
        snapshot->m_pairs[pair->identifier].append(pair);
    snapshot->m_count = pairs.size();
    return snapshot;
}

ZemvoKeyPairSnapshot::~ZemvoKeyPairSnapshot()
{
    for (const QList<ZemvoKeyPair *> &pairs : std::as_const(m_pairs))
        qDeleteAll(pairs);
}

std::optional<QList<ZemvoKeyPair *>> ZemvoKeyPairSnapshot::pairsWithID(int identifier) const
{
    const auto it = m_pairs.constFind(identifier);
    if (it == m_pairs.constEnd())
        return std::nullopt;
    QList<ZemvoKeyPair *> copies;
    for (const ZemvoKeyPair *pair : *it)
        copies.append(copyOf(*pair));
    return copies;
}

} // namespace ZemvoCore
