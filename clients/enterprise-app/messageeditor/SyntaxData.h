#pragma once

#include <QList>
#include <QString>
#include <QTextBlockUserData>
#include <QVector>

// One link, e-mail address or number found in a block: where it is (offset
// within the block) and what it points at ("mailto:" + the address for an
// e-mail address, the matched text otherwise).
struct SyntaxSpan {
    int start = 0;
    int length = 0;
    QString target;
};

enum class SyntaxTokenKind : quint8 { Link, Email, Mention, Word, Number };

// One piece the highlighter's scan found, with the dictionary's answer for
// a word, kept so the next scan of the block can reuse it.
struct SyntaxToken {
    int start = 0;
    int length = 0;
    SyntaxTokenKind kind = SyntaxTokenKind::Word;
    bool misspelt = false;
};

// What the message highlighter leaves on each block, in text order, so the
// view can find the link or number under the pointer, and what its next
// scan of the block starts from.
class SyntaxData : public QTextBlockUserData
{
public:
    QList<SyntaxSpan> links;
    QList<SyntaxSpan> numbers;
    QString scannedText;
    QVector<SyntaxToken> tokens;
    // The spell engine's word list generation the misspelt flags answer.
    quint64 wordsGeneration = 0;
};
