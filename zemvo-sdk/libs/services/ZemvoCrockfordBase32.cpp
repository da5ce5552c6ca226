#include "ZemvoCrockfordBase32.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int8_t kInvalid = -1;

std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> table{};
    table.fill(kInvalid);
    for (int value = 0; value < 32; ++value) {
        const unsigned char c = static_cast<unsigned char>(kAlphabet[value]);
        table[c] = static_cast<int8_t>(value);
        if (c >= 'A' && c <= 'Z')
            table[c - 'A' + 'a'] = static_cast<int8_t>(value);
    }
    return table;
}

const std::array<int8_t, 256> &decodeTable()
{
    static const std::array<int8_t, 256> table = makeDecodeTable();
    return table;
}

} // namespace

QByteArray crockfordBase32Encode(const QByteArray &data)
{
    const int n = data.size();
    QByteArray text;
    text.reserve((8 * n + 4) / 5);
    for (int start = 0; start < n; start += 5) {
        const int r = qMin(5, n - start);
        uint64_t block = 0;
        for (int i = 0; i < 5; ++i)
            block = (block << 8) | (i < r ? static_cast<uint8_t>(data[start + i]) : 0u);
        const int symbols = (8 * r + 4) / 5;
        for (int i = 0; i < symbols; ++i)
            text.append(kAlphabet[(block >> (35 - 5 * i)) & 0x1f]);
    }
    return text;
}

QByteArray crockfordBase32Decode(const QByteArray &text, bool *ok)
{
    if (ok)
        *ok = true;
    const int m = text.size();
    QByteArray data;
    data.reserve(5 * m / 8);
    const auto &table = decodeTable();
    for (int start = 0; start < m; start += 8) {
        const int r = qMin(8, m - start);
        uint64_t block = 0;
        for (int i = 0; i < 8; ++i) {
            int8_t value = 0;
            if (i < r) {
                value = table[static_cast<uint8_t>(text[start + i])];
                if (value == kInvalid) {
                    if (ok)
                        *ok = false;
                    return QByteArray();
                }
            }
            block = (block << 5) | static_cast<uint64_t>(value);
        }
        const int bytes = 5 * r / 8;
        for (int i = 0; i < bytes; ++i)
            data.append(static_cast<char>((block >> (32 - 8 * i)) & 0xff));
    }
    return data;
}
