/*
 * Qt calls highlightBlock for each block that needs formatting. It scans the text into tokens,
 * turns those into formats and spans, lays the search term over them and stores the result on the
 * block. That stored data serves twice: the next scan of the block starts from it, and link and
 * number lookups read its spans. Offsets count from the start of the block.
 */
#include "MessageSyntaxHighlighter.h"

#include "HighlightScan.h"
#include "SpellEngine.h"
#include "SyntaxData.h"

#include <QRegularExpression>
#include <QTextCharFormat>

MessageSyntaxHighlighter::MessageSyntaxHighlighter(const QColor &linkColor, const QColor &spellingErrorColor,
                                                   QTextDocument *document, bool spellCheckEnabled,
                                                   const QString &highlightTerm)
    : QSyntaxHighlighter(document), m_spellCheckEnabled(spellCheckEnabled), m_linkColor(linkColor),
      m_spellingErrorColor(spellingErrorColor), m_highlightTerm(highlightTerm)
{
}

void MessageSyntaxHighlighter::highlightBlock(const QString &text)
{
    const SpellEngine *spell = m_spellCheckEnabled ? SpellEngine::instance() : nullptr;
    // Without spell checking the generation stays 0, so it matches from one scan to the next and
    // the tokens can be reused.
    const quint64 generation = spell ? spell->wordsGeneration() : 0;
    static const QString noText;
    static const QVector<SyntaxToken> noTokens;
    // A changed word list may change any word's answer: scan afresh then.
    const auto *previous = dynamic_cast<const SyntaxData *>(currentBlockUserData());
    const bool reuse = previous && previous->wordsGeneration == generation;
    HighlightScan scan(reuse ? previous->scannedText : noText, reuse ? previous->tokens : noTokens);
    HighlightScan::MisspeltCheck misspelt;
    if (spell)
        misspelt = [spell](QStringView word) { return !spell->isCorrect(word.toString()); };
    auto *data = new SyntaxData;
    data->tokens = scan.scan(text, misspelt);
    data->scannedText = text;
    data->wordsGeneration = generation;
    applyTokens(text, *data);
    highlightTerm(text);
    // Hands the new data to the block and deletes the previous object. The scan reads from that
    // one, so this has to come after it.
    setCurrentBlockUserData(data);
}

// Appends to the span lists, so it expects data whose lists are still empty.
void MessageSyntaxHighlighter::applyTokens(const QString &text, SyntaxData &data)
{
    QTextCharFormat linkFormat;
    linkFormat.setForeground(m_linkColor);
    linkFormat.setFontUnderline(false);
    QTextCharFormat spellingFormat;
    spellingFormat.setForeground(m_spellingErrorColor);
    // Qt Quick's text draws single underlines only (in the text's colour).
    spellingFormat.setFontUnderline(true);
    QTextCharFormat numberFormat;
    numberFormat.setUnderlineStyle(QTextCharFormat::NoUnderline);
    for (const SyntaxToken &token : qAsConst(data.tokens)) {
        switch (token.kind) {
        case SyntaxTokenKind::Link:
        case SyntaxTokenKind::Email:
            setFormat(token.start, token.length, linkFormat);
            // The span covers the visible text while the target may be longer: an address of 12
            // characters gets length 12 and a target of 19 with its "mailto:".
            data.links.append({token.start, token.length,
                               (token.kind == SyntaxTokenKind::Email ? QStringLiteral("mailto:") : QString())
                                   + text.mid(token.start, token.length)});
            break;
        // Coloured like a link but given no span, so a link lookup on a mention finds nothing.
        case SyntaxTokenKind::Mention:
            setFormat(token.start, token.length, linkFormat);
            break;
        case SyntaxTokenKind::Word:
            // While typing, the word that ends the block waits until the
            // typist moves on.
            if (token.misspelt && !(m_userTyping && token.start + token.length == text.size()))
                setFormat(token.start, token.length, spellingFormat);
            break;
        case SyntaxTokenKind::Number:
            setFormat(token.start, token.length, numberFormat);
            data.numbers.append({token.start, token.length, text.mid(token.start, token.length)});
            break;
        }
    }
}

// After the scan: the term's format replaces whatever the scan gave.
void MessageSyntaxHighlighter::highlightTerm(const QString &text)
{
    // An empty pattern would match at every position of the text.
    if (m_highlightTerm.isEmpty())
        return;
    QTextCharFormat termFormat;
    termFormat.setForeground(m_linkColor);
    termFormat.setFontUnderline(true);
    // Escaping makes the term literal: "c++" finds those three characters, where the bare plus
    // signs would act as repeat operators.
    const QRegularExpression term(QStringLiteral("(") + QRegularExpression::escape(m_highlightTerm)
                                      + QStringLiteral(")"),
                                  QRegularExpression::CaseInsensitiveOption);
    auto matches = term.globalMatch(text);
    while (matches.hasNext())
        setFormat(matches.next().capturedStart(), m_highlightTerm.size(), termFormat);
}
