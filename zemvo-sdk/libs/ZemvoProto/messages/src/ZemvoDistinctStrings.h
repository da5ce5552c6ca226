#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Collects strings in the order they come, keeping only the first of equal
// ones. Bodies from outside can list hundreds of thousands of entries, so
// the look-up is one flat open-addressing table of indices into the list
// (no allocation per entry beyond the kept string, a table that grows by
// doubling), hashed with a keyed hash so that crafted entries cannot all
// fall on one slot.
class ZemvoDistinctStrings
{
public:
    explicit ZemvoDistinctStrings(int expected = 0);

    // Decoded as UTF-8 first, so byte forms that decode alike (a leading
    // byte-order mark, malformed sequences) count as the same string.
    bool add(const std::string &utf8);
    // False when an equal string is held already.
    bool add(const QString &text);
    // Adds each UTF-8 string of a range, as add does, leaving out empty ones
    // when asked. Works in small batches whose table slots are fetched ahead,
    // since a large table is read at random.
    template <typename Range>
    void addAll(const Range &utf8Values, bool skipEmpty);

    bool isEmpty() const { return m_list.isEmpty(); }
    const QStringList &list() const { return m_list; }
    QStringList take();

private:
    // A slot holds the top half of the hash beside the index, so a probe
    // reads one cache line and compares strings only when the halves match.
    struct Slot
    {
        quint32 tag = 0;
        qint32 index = -1; // into m_list; -1 when free
    };

    static constexpr int Batch = 16;

    size_t findSlot(const QString &text, quint64 hash) const;
    void insertAt(size_t slot, const QString &text, quint64 hash);
    void addBatch(const QString *texts, int count);
    void grow();

    QStringList m_list;
    std::vector<quint64> m_hashes; // of m_list, index for index
    std::vector<Slot> m_slots;
};

template <typename Range>
void ZemvoDistinctStrings::addAll(const Range &utf8Values, bool skipEmpty)
{
    QString texts[Batch];
    int count = 0;
    for (const std::string &value : utf8Values) {
        if (skipEmpty && value.empty())
            continue;
        texts[count++] = QString::fromUtf8(value.data(), static_cast<int>(value.size()));
        if (count == Batch) {
            addBatch(texts, count);
            count = 0;
        }
    }
    addBatch(texts, count);
}
