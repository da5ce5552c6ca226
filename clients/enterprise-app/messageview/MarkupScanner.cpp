/*
 * Finds formatting spans by walking the parts once and comparing each part's characters with its
 * neighbours'. Scanner remembers where each kind of span may have begun and changes parts only
 * when a closer is accepted, so an opener that is given up stays ordinary text without any
 * undoing. Code spans and blocks are the exception: closing one turns the markers already set
 * inside it back into plain parts. Those start positions are shared between the handlers, because
 * whether one marker opens or closes can depend on another's span being open.
 */
#include "MarkupScanner.h"

#include <algorithm>

namespace {

const QString bold = QStringLiteral("*");
const QString italic = QStringLiteral("_");
const QString strike = QStringLiteral("~");
const QString backtick = QStringLiteral("`");

// Whether text is not empty and every character passes the test.
template <typename Test>
bool everyCharacter(const QString &text, Test test)
{
    // Empty text fails here because formAt() returns it beyond either end of the message. The
    // handlers therefore test for it separately with isEmpty().
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), test);
}

bool allPunct(const QString &text)
{
    return everyCharacter(text, [](QChar c) { return c.isPunct(); });
}

bool isLineBreak(const QString &text)
{
    return everyCharacter(text, [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x000A || u == 0x000D || u == 0x2028 || u == 0x2029;
    });
}

// Whether text holds a letter, a combining mark or a digit (\p{L}\p{M}\p{N}).
bool hasWordCharacter(const QString &text)
{
    // Going through code points rather than UTF-16 units lets a letter stored as a surrogate pair
    // get its real category.
    for (char32_t cp : text.toUcs4()) {
        switch (QChar::category(cp)) {
        case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier: case QChar::Letter_Other:
        case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit: case QChar::Number_Letter: case QChar::Number_Other:
            return true;
        default:
            break;
        }
    }
    return false;
}

void setMarker(DStringPart &part, DStringMarkerType type)
{
    part.setKind(DStringPartKind::Marker);
    part.setMarkerType(type);
}

// Both ends are included, and a range whose first index is past its last changes nothing, as
// happens for an empty code block.
void resetMarkersBetween(DString &parts, int first, int last)
{
    for (int k = first; k <= last; ++k) {
        if (parts[k].kind() == DStringPartKind::Marker) {
            parts[k].setKind(DStringPartKind::Plain);
            parts[k].setMarkerType(DStringMarkerType::None);
        }
    }
}

// Start positions are part indices, with -1 for no open span. The number of parts never changes
// during a scan, so the indices stay valid.
class Scanner
{
public:
    explicit Scanner(DString &parts) : m_parts(parts) {}
    void run();

private:
    QString formAt(int i) const
    {
        return i >= 0 && i < m_parts.size() ? m_parts.at(i).characterForm() : QString();
    }
    bool opens(const QString &c, const QString &prev, const QString &next) const;
    void markSpan(int s, int i, DStringMarkerType open, DStringMarkerType close);
    void onBold(int i, const QString &prev, const QString &next);
    void onItalic(int i, const QString &prev, const QString &next);
    void onStrike(int i, const QString &prev, const QString &next);
    void onBacktick(int i, const QString &prev, const QString &next);
    void closeBlock(int i);
    void onOther(const QString &cur);

    DString &m_parts;
    int m_boldStart = -1;
    // Set when a blank follows the bold opener; such an opener gives way to a later "*" that also
    // has a blank before it.
    bool m_boldAfterSpace = false;
    int m_italicStart = -1;
    int m_strikeStart = -1;
    int m_codeStart = -1;
    // Index of the third backtick of the opening fence, so the other two are at the two indices
    // before it.
    int m_blockStart = -1;
    // Backticks counted so far towards a fence. It is above zero only while the next part is also
    // a backtick, so no reset is needed in onOther().
    int m_backtickRun = 0;
};

void Scanner::run()
{
    for (int i = 0; i < m_parts.size(); ++i) {
        const QString cur = formAt(i);
        const QString prev = formAt(i - 1);
        const QString next = formAt(i + 1);
        if (cur == bold)
            onBold(i, prev, next);
        else if (cur == italic)
            onItalic(i, prev, next);
        else if (cur == strike)
            onStrike(i, prev, next);
        else if (cur == backtick)
            onBacktick(i, prev, next);
        else
            onOther(cur);
    }
}

// The opening rule shared by "*", "_" and "~": c opens unless it doubles up,
// stands after a word character, or after another marker whose span is not
// open.
bool Scanner::opens(const QString &c, const QString &prev, const QString &next) const
{
    if (prev == c || next == c)
        return false;
    const bool prevIsBold = prev == bold, prevIsItalic = prev == italic, prevIsStrike = prev == strike;
    // In "*_a_*" the "_" at 1 may open because bold is open from 0. In "*a*_b_" bold has ended by
    // the time "_" is reached, so that one stays text.
    if (prevIsBold || prevIsItalic || prevIsStrike) {
        const int start = prevIsBold ? m_boldStart : prevIsItalic ? m_italicStart : m_strikeStart;
        return start != -1;
    }
    // Anything else in front refuses the opener, punctuation included.
    return prev.isEmpty() || isBlank(prev);
}

void Scanner::markSpan(int s, int i, DStringMarkerType open, DStringMarkerType close)
{
    // The text is taken from the opener up to but not including the closer. With the marker
    // characters removed, nothing is left of a span that holds only markers, and it is not marked.
    QString inner = DString::joinCharacters(m_parts, s, i - s);
    inner.remove(italic).remove(bold).remove(strike);
    if (inner.isEmpty())
        return;
    setMarker(m_parts[s], open);
    setMarker(m_parts[i], close);
    // Blanks just inside the span are hidden: in "* a*" the part at 1 goes and only "a" shows in
    // bold.
    if (isBlank(formAt(s + 1)))
        setMarker(m_parts[s + 1], DStringMarkerType::Hidden);
    if (isBlank(formAt(i - 1)))
        setMarker(m_parts[i - 1], DStringMarkerType::Hidden);
}

void Scanner::onBold(int i, const QString &prev, const QString &next)
{
    if (m_boldStart == -1) {
        if (opens(bold, prev, next)) {
            m_boldStart = i;
            m_boldAfterSpace = isBlank(next);
        }
        return;
    }
    // In "* a *b*" the "*" at 4 replaces the opener at 0, and the one at 6 then closes the span
    // from 4.
    if (m_boldAfterSpace && isBlank(prev)) {
        m_boldStart = i;
        m_boldAfterSpace = false;
        return;
    }
    // "~" and "`" are named one by one because Unicode classes them as symbols, so allPunct() does
    // not accept them.
    const bool endsSpan = next.isEmpty() || isBlank(next)
        || (!next.contains(bold) && allPunct(next)) || next == strike || next == italic
        || next == backtick;
    if (endsSpan) {
        // A "_" that follows with no italic open would begin a new span directly after this one;
        // the bold is then dropped without being marked.
        if (!(next == italic && m_italicStart == -1))
            markSpan(m_boldStart, i, DStringMarkerType::BoldOpen, DStringMarkerType::BoldClose);
        m_boldStart = -1;
    } else {
        // A "*" in front of a word does not close but becomes the new opener: "*a*b*" marks the
        // span from 2 to 4 and leaves the first "*" as text.
        m_boldStart = next == bold ? -1 : i;
    }
    m_boldAfterSpace = false;
}

void Scanner::onItalic(int i, const QString &prev, const QString &next)
{
    if (m_italicStart == -1) {
        if (opens(italic, prev, next))
            m_italicStart = i;
        return;
    }
    const bool endsSpan = next.isEmpty() || isBlank(next)
        || (!next.contains(italic) && allPunct(next)) || next == strike || next == bold
        || next == backtick;
    // Unlike bold, a closer that is refused leaves the opener in place, so "_snake_case_" becomes
    // one span from 0 to 11 with the middle "_" kept as text.
    if (endsSpan) {
        markSpan(m_italicStart, i, DStringMarkerType::ItalicOpen, DStringMarkerType::ItalicClose);
        m_italicStart = -1;
    }
}

void Scanner::onStrike(int i, const QString &prev, const QString &next)
{
    if (m_strikeStart == -1) {
        if (opens(strike, prev, next))
            m_strikeStart = i;
        return;
    }
    const bool endsSpan = next.isEmpty() || isBlank(next) || allPunct(next) || next == bold
        || next == italic || next == strike || next == backtick;
    // A blank before the "~" means it cannot close and starts over instead: in "~a ~b~" the one at
    // 3 becomes the opener and the one at 5 closes it. After a non-blank, a refused closer drops
    // the span altogether.
    if (endsSpan && !isBlank(prev)) {
        const bool unopened = (next == italic && m_italicStart == -1)
            || (next == bold && m_boldStart == -1);
        if (!unopened)
            markSpan(m_strikeStart, i, DStringMarkerType::StrikeOpen, DStringMarkerType::StrikeClose);
        m_strikeStart = -1;
    } else {
        m_strikeStart = isBlank(prev) ? i : -1;
    }
}

void Scanner::onBacktick(int i, const QString &prev, const QString &next)
{
    const bool insideBlock = m_blockStart != -1;
    // Inside a block a closing fence may follow a word directly, so the run is started here,
    // before the last branch can refuse a backtick after a word character.
    if (m_backtickRun == 0 && insideBlock && next == backtick) {
        m_backtickRun = 1;
    } else if (m_backtickRun == 1 && next == backtick) {
        m_backtickRun = 2;
    } else if (m_backtickRun == 2 && !insideBlock) {
        m_blockStart = i;
        m_backtickRun = 0;
    } else if (m_backtickRun == 2) {
        closeBlock(i);
        m_backtickRun = 0;
    } else {
        // A run of two backticks ends here, short of a fence: it must not
        // count towards a later one, or that fence would open a block at
        // the wrong place and hide two ordinary characters.
        m_backtickRun = 0;
        if (m_codeStart != -1) {
            setMarker(m_parts[m_codeStart], DStringMarkerType::CodeOpen);
            setMarker(m_parts[i], DStringMarkerType::CodeClose);
            // Code shows its content literally, so bold, italic or strikethrough markers already
            // set inside it become text again.
            resetMarkersBetween(m_parts, m_codeStart + 1, i - 1);
            m_codeStart = -1;
        } else if (prev == backtick || hasWordCharacter(prev)) {
            // a backtick inside a word or a run opens nothing
        } else if (next == backtick) {
            ++m_backtickRun;
        } else {
            m_codeStart = i;
        }
    }
}

// Takes i as the third backtick of a possible closing fence. If what follows does not allow an
// end, the block stays open and a later fence can close it, so a fence glued to the next word is
// part of the code.
void Scanner::closeBlock(int i)
{
    const QString next = formAt(i + 1);
    const bool endsBlock = next.isEmpty() || isBlank(next)
        || (!next.contains(backtick) && allPunct(next)) || next == strike || next == italic
        || next == bold;
    if (!endsBlock)
        return;
    const int t = m_blockStart;
    setMarker(m_parts[t - 2], DStringMarkerType::Hidden);
    setMarker(m_parts[t - 1], DStringMarkerType::Hidden);
    setMarker(m_parts[t], DStringMarkerType::BlockOpen);
    setMarker(m_parts[i - 2], DStringMarkerType::Hidden);
    setMarker(m_parts[i - 1], DStringMarkerType::Hidden);
    setMarker(m_parts[i], DStringMarkerType::BlockClose);
    // Stops at i - 3 to spare the two closing backticks hidden just above.
    resetMarkersBetween(m_parts, t + 1, i - 3);
    m_blockStart = -1;
}

void Scanner::onOther(const QString &cur)
{
    // Bold, italic and inline code end at a line break; strikethrough and
    // code blocks carry over lines.
    if (isLineBreak(cur)) {
        m_boldStart = -1;
        m_italicStart = -1;
        m_codeStart = -1;
        m_boldAfterSpace = false;
    }
}

} // namespace

bool isBlank(const QString &text)
{
    return everyCharacter(text, [](QChar c) { return c.isSpace(); });
}

void scanMarkup(DString &parts)
{
    if (parts.isEmpty())
        return;
    // Each call gets a new Scanner, so no open span carries over from one message to the next.
    Scanner(parts).run();
}
