#pragma once

// Colours the links, e-mail addresses and @-mentions of a message text,
// marks misspelt words (asking the spell engine) when spell checking is on,
// underlines a search term in any letter case, and records the links and
// numbers of every block in its SyntaxData. An edit rescans only the words
// around it; the rest of the block keeps its tokens and spelling answers.
// Installed on a document, which owns it. GUI thread.

#include <QColor>
#include <QSyntaxHighlighter>

class SyntaxData;

class MessageSyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    MessageSyntaxHighlighter(const QColor &linkColor, const QColor &spellingErrorColor, QTextDocument *document,
                             bool spellCheckEnabled, const QString &highlightTerm);

    // While typing, the word that ends the block is left unmarked until
    // the typist moves on.
    bool userTyping() const { return m_userTyping; }
    void setUserTyping(bool typing) { m_userTyping = typing; }
    bool spellCheckEnabled() const { return m_spellCheckEnabled; }
    QColor spellingErrorColor() const { return m_spellingErrorColor; }

protected:
    void highlightBlock(const QString &text) override;

private:
    void applyTokens(const QString &text, SyntaxData &data);
    void highlightTerm(const QString &text);

    bool m_userTyping = false;
    bool m_spellCheckEnabled = false;
    QColor m_linkColor;
    QColor m_spellingErrorColor;
    QString m_highlightTerm;
};
