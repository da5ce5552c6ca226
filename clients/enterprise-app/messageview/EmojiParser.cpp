#include "EmojiParser.h"

#include "EmojiNames.h"

namespace {

constexpr char16_t zeroWidthJoiner = 0x200D;
constexpr char16_t emojiPresentation = 0xFE0F;
constexpr char16_t keycap = 0x20E3;

bool isJoining(QChar c)
{
    return c == QChar(zeroWidthJoiner) || c == QChar(emojiPresentation) || c == QChar(keycap);
}

} // namespace

DString EmojiParser::parse(const QString &input)
{
    QString text = input;
    if (!text.isEmpty() && text.at(0) == QChar(0x0006))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    DString out;
    EmojiParser parser(out);
    // Position text.size() is the end mark: a null character, which closes
    // whatever run is still open.
    for (int i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text.at(i) : QChar();
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        parser.step(c, next);
    }
    return out;
}

void EmojiParser::step(QChar c, QChar next)
{
    switch (m_state) {
    case State::Idle: stepIdle(c, next); break;
    case State::Surrogate: stepSurrogate(c, next); break;
    case State::Run: stepRun(c, next); break;
    case State::Joiner: stepJoiner(c, next); break;
    }
}

void EmojiParser::stepIdle(QChar c, QChar next)
{
    if (c.isHighSurrogate()) {
        m_high = c;
        m_state = State::Surrogate;
    } else if (EmojiNames::isAvailableAlone(c.unicode())) {
        appendPart(m_out, QString(c), EmojiNames::nameOf(c.unicode()), QString(c), DStringPartKind::Emoji);
    } else if (next == QChar(emojiPresentation) || next == QChar(keycap)) {
        add(c.unicode(), QString(c));
        m_state = State::Run;
    } else if (!c.isNull()) {
        appendPlain(m_out, QString(c));
    }
}

void EmojiParser::stepSurrogate(QChar c, QChar next)
{
    if (c.isLowSurrogate()) {
        add(QChar::surrogateToUcs4(m_high, c), QString(m_high) + c);
        m_state = State::Run;
        return;
    }
    // A high surrogate without its pair: keep it as a unit of its own (it
    // never names an emoji, so it ends up a Plain part) and go on with c.
    add(m_high.unicode(), QString(m_high));
    m_state = State::Run;
    stepRun(c, next);
}

void EmojiParser::stepRun(QChar c, QChar next)
{
    if (c.isHighSurrogate()) {
        m_high = c;
        m_state = State::Surrogate;
    } else if (isJoining(c)) {
        add(c.unicode(), QString(c));
        m_state = State::Joiner;
    } else if (next == QChar(emojiPresentation)) {
        add(c.unicode(), QString(c));
    } else {
        closeRun();
        handleAlone(c);
        m_state = State::Idle;
    }
}

void EmojiParser::stepJoiner(QChar c, QChar)
{
    if (c.isHighSurrogate()) {
        m_high = c;
        m_state = State::Surrogate;
    } else if (c.unicode() >= 0x2000) {
        add(c.unicode(), QString(c));
        if (runIsAvailable()) {
            appendEmoji(m_codePoints.size());
            m_state = State::Idle;
        }
    } else {
        closeRun();
        if (!c.isNull())
            appendPlain(m_out, QString(c));
        m_state = State::Idle;
    }
}

void EmojiParser::handleAlone(QChar c)
{
    if (EmojiNames::isAvailableAlone(c.unicode()))
        appendPart(m_out, QString(c), EmojiNames::nameOf(c.unicode()), QString(c), DStringPartKind::Emoji);
    else if (!c.isNull())
        appendPlain(m_out, QString(c));
}

void EmojiParser::add(char32_t codePoint, const QString &text)
{
    m_codePoints.append(codePoint);
    m_texts.append(text);
}

bool EmojiParser::runIsAvailable() const
{
    return EmojiNames::isAvailable(EmojiNames::nameOf(m_codePoints));
}

// Appends the first count code points of the run as one Emoji part and
// removes them from the run.
void EmojiParser::appendEmoji(int count)
{
    const QVector<char32_t> codePoints = m_codePoints.mid(0, count);
    QString characters;
    for (int i = 0; i < count; ++i)
        characters += m_texts.at(i);
    appendPart(m_out, characters, EmojiNames::nameOf(codePoints), characters, DStringPartKind::Emoji);
    m_codePoints.remove(0, count);
    m_texts.remove(0, count);
}

void EmojiParser::closeRun()
{
    if (m_codePoints.isEmpty())
        return;
    if (runIsAvailable()) {
        appendEmoji(m_codePoints.size());
        return;
    }
    // Longest available leading part first; no name is longer than the
    // longest one in the set, so longer prefixes need no look-up.
    while (!m_codePoints.isEmpty()) {
        int length = std::min<int>(m_codePoints.size(), EmojiNames::longestNameLength());
        for (; length > 0; --length) {
            if (EmojiNames::isAvailable(EmojiNames::nameOf(m_codePoints.mid(0, length))))
                break;
        }
        if (length > 0) {
            appendEmoji(length);
            continue;
        }
        for (QChar unit : m_texts.first())
            appendPlain(m_out, QString(unit));
        m_codePoints.removeFirst();
        m_texts.removeFirst();
    }
}
