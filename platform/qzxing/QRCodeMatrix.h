#pragma once

#include <QString>

#include <vector>

// The modules of one QR code (error correction level M, the text as UTF-8),
// without its quiet zone. Empty when the text is empty or does not fit in
// the largest code.
class QRCodeMatrix
{
public:
    static QRCodeMatrix encode(const QString &text);

    bool isEmpty() const { return m_size == 0; }
    // Modules per side.
    int size() const { return m_size; }
    // A dark module; false outside the code.
    bool isDark(int x, int y) const;

private:
    int m_size = 0;
    std::vector<bool> m_dark;
};
