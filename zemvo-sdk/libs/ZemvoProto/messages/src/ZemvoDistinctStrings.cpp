/*
 * Keeps a list of distinct strings in arrival order and finds duplicates through an
 * open-addressing table of list indices. A string is hashed, findSlot gives either its slot or a
 * free one, and insertAt fills the free one while extending the list and the stored hashes
 * together. Between calls the table size stays a power of two and at least twice the list size:
 * masking depends on the first, the end of a probe on the second.
 */
#include "ZemvoDistinctStrings.h"

#include <QRandomGenerator>


namespace {

// A power of two, so that size - 1 works as a bit mask: 8 strings give 16 slots, 9 give 32.
size_t tableSizeFor(int count)
{
    size_t size = 16;
    while (size < static_cast<size_t>(count) * 2)
        size *= 2;
    return size;
}

struct HashKey
{
    quint64 k0;
    quint64 k1;
};

const HashKey &processKey()
{
    // Drawn once per process: grow reuses stored hashes, so the key must not change while a set
    // lives.
    static const HashKey key = [] {
        QRandomGenerator *random = QRandomGenerator::system();
        return HashKey{random->generate64(), random->generate64()};
    }();
    return key;
}

inline quint64 rotl(quint64 x, int b)
{
    return (x << b) | (x >> (64 - b));
}

inline void sipRound(quint64 &v0, quint64 &v1, quint64 &v2, quint64 &v3)
{
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

// SipHash-1-3 of the string's UTF-16 units under a random process key.
// Qt's string hash is a CRC or a polynomial: for strings of one length its
// collisions do not depend on the seed, so outside input could pick them.
quint64 keyedHash(const QString &text)
{
    const HashKey &key = processKey();
    quint64 v0 = 0x736f6d6570736575ull ^ key.k0;
    quint64 v1 = 0x646f72616e646f6dull ^ key.k1;
    quint64 v2 = 0x6c7967656e657261ull ^ key.k0;
    quint64 v3 = 0x7465646279746573ull ^ key.k1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.constData());
    const size_t length = static_cast<size_t>(text.size()) * sizeof(QChar);
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        quint64 m = 0;
        for (int i = 7; i >= 0; --i)
            m = (m << 8) | bytes[at + static_cast<size_t>(i)];
        v3 ^= m;
        sipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    // The top byte holds the length modulo 256. The tail is at most 6 bytes, as each UTF-16 unit
    // takes two, so it never reaches that byte.
    quint64 last = static_cast<quint64>(length) << 56;
    for (size_t i = 0; at + i < length; ++i)
        last |= static_cast<quint64>(bytes[at + i]) << (8 * i);
    v3 ^= last;
    sipRound(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        sipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

quint32 tagOf(quint64 hash)
{
    // Slots are chosen by the low bits, so the high half still tells apart most strings that meet
    // in one slot.
    return static_cast<quint32>(hash >> 32);
}

} // namespace

ZemvoDistinctStrings::ZemvoDistinctStrings(int expected)
    : m_slots(tableSizeFor(expected))
{
    m_list.reserve(expected);
    m_hashes.reserve(static_cast<size_t>(expected));
}

bool ZemvoDistinctStrings::add(const std::string &utf8)
{
    return add(QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())));
}

bool ZemvoDistinctStrings::add(const QString &text)
{
    const quint64 hash = keyedHash(text);
    const size_t slot = findSlot(text, hash);
    if (m_slots[slot].index >= 0)
        return false;
    insertAt(slot, text, hash);
    // The ninth string in 16 slots (18 > 16) doubles the table; in a full table findSlot might
    // never end.
    if (static_cast<size_t>(m_list.size()) * 2 > m_slots.size())
        grow();
    return true;
}

void ZemvoDistinctStrings::insertAt(size_t slot, const QString &text, quint64 hash)
{
    // The list size before the append is the new string's index, so this line must come first.
    m_slots[slot] = {tagOf(hash), m_list.size()};
    m_list.append(text);
    m_hashes.push_back(hash);
}

// count is at most Batch and may be 0. With 8 strings held and 16 coming, 16 slots grow to 64,
// since 24 * 2 = 48.
void ZemvoDistinctStrings::addBatch(const QString *texts, int count)
{
    // Room for the whole batch first, so no slot moves while it is placed.
    while (static_cast<size_t>(m_list.size() + count) * 2 > m_slots.size())
        grow();
    const size_t mask = m_slots.size() - 1;
    quint64 hashes[Batch];
    for (int i = 0; i < count; ++i) {
        hashes[i] = keyedHash(texts[i]);
        __builtin_prefetch(&m_slots[hashes[i] & mask]);
    }
    // Look-up and insertion alternate, so a repeat within the batch finds the copy just placed.
    for (int i = 0; i < count; ++i) {
        const size_t slot = findSlot(texts[i], hashes[i]);
        if (m_slots[slot].index < 0)
            insertAt(slot, texts[i], hashes[i]);
    }
}

QStringList ZemvoDistinctStrings::take()
{
    QStringList taken;
    taken.swap(m_list);
    m_hashes.clear();
    // The table is never left without slots: findSlot masks with size - 1, and the set can be
    // filled again.
    m_slots.assign(tableSizeFor(0), Slot());
    return taken;
}

size_t ZemvoDistinctStrings::findSlot(const QString &text, quint64 hash) const
{
    // Linear probing in a table at most half full: the probe ends at the
    // equal string or at the first free slot.
    const size_t mask = m_slots.size() - 1;
    const quint32 tag = tagOf(hash);
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot &entry = m_slots[slot];
        if (entry.index < 0 || (entry.tag == tag && m_list.at(entry.index) == text))
            return slot;
    }
}

void ZemvoDistinctStrings::grow()
{
    m_slots.assign(m_slots.size() * 2, Slot());
    const size_t mask = m_slots.size() - 1;
    // The listed strings are already distinct, so the first free slot will do, without comparing
    // text or hashing again.
    for (int index = 0; index < m_list.size(); ++index) {
        const quint64 hash = m_hashes[static_cast<size_t>(index)];
        size_t slot = hash & mask;
        while (m_slots[slot].index >= 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = {tagOf(hash), index};
    }
}
