#pragma once

#include "DString.h"

#include <QVector>

// Splits plain text into display-string parts: every emoji the client has an
// image for becomes one Emoji part, every other UTF-16 unit one Plain part.
// Sequences (joiners, U+FE0F, keycaps, skin tones, flags) are collected as a
// run of code points; a run without an image splits into its longest leading
// emoji. Reads only the class-wide name set, so any thread may parse.
class EmojiParser
{
public:
    static DString parse(const QString &text);

private:
    enum class State { Idle, Surrogate, Run, Joiner };

    explicit EmojiParser(DString &out) : m_out(out) {}

    void step(QChar c, QChar next);
    void stepIdle(QChar c, QChar next);
    void stepSurrogate(QChar c, QChar next);
    void stepRun(QChar c, QChar next);
    void stepJoiner(QChar c, QChar next);
    void handleAlone(QChar c);
    void add(char32_t codePoint, const QString &text);
    bool runIsAvailable() const;
    void appendEmoji(int count);
    void closeRun();

    DString &m_out;
    State m_state = State::Idle;
    QChar m_high;
    QVector<char32_t> m_codePoints; // the run being collected ...
    QVector<QString> m_texts;       // ... and the UTF-16 text of each code point
};
