#pragma once

// The highlighter's scan of one block of text into links, e-mail addresses,
// mentions, words and numbers. Given the text and tokens of the block's
// previous scan, it rescans only from the last safe break before the edit
// until its position meets one the previous scan also stood on in the
// unchanged tail, and reuses the tokens (and their spelling) outside that:
// an edit costs the words around it, not the block.

#include "SyntaxData.h"

#include <QString>
#include <QStringView>
#include <QVector>

#include <functional>

class HighlightScan
{
public:
    using MisspeltCheck = std::function<bool(QStringView word)>;

    HighlightScan(const QString &previousText, const QVector<SyntaxToken> &previousTokens);

    QVector<SyntaxToken> scan(const QString &text, const MisspeltCheck &misspelt);
    // How many characters the last scan matched afresh (for tests).
    int rescannedFrom() const { return m_rescannedFrom; }
    int rescannedTo() const { return m_rescannedTo; }

private:
    int restartPoint(const QString &text, int commonPrefix, QVector<SyntaxToken> &out) const;
    bool matchAt(const QString &text, int position, const MisspeltCheck &misspelt, SyntaxToken &token) const;

    const QString &m_previousText;
    const QVector<SyntaxToken> &m_previousTokens;
    int m_rescannedFrom = 0;
    int m_rescannedTo = 0;
};
