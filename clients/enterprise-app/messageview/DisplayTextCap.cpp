#include "DisplayTextCap.h"

#include <QTextBoundaryFinder>

namespace {

// How far back a cut may move to land after a space instead of inside a
// word; further back the word is cut.
constexpr int spaceSearch = 64;
// The text around a cut that decides whether it is a grapheme boundary.
constexpr int graphemeWindow = 32;

bool isMarker(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~') || c == QLatin1Char('`');
}

} // namespace

// 0 when no line break starts at `at`, else its length (CR LF is one).
int DisplayTextCap::lineBreakLength(const QString &text, int at)
{
    if (at >= text.size())
        return 0;
    const char16_t c = text.at(at).unicode();
    if (c == u'\r')
        return at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n') ? 2 : 1;
    return c == u'\n' || c == 0x2028 || c == 0x2029 ? 1 : 0;
}

// The nearest grapheme boundary at or before `at`, not before `floor`.
// Only a window around the cut is examined, so a cut costs the same in a
// text of any length.
int DisplayTextCap::graphemeStart(const QString &text, int at, int floor)
{
    const int begin = qMax(0, at - graphemeWindow);
    const int end = qMin(text.size(), at + graphemeWindow);
    const QString window = text.mid(begin, end - begin);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(at - begin);
    if (finder.isAtBoundary())
        return at;
    const int previous = finder.toPreviousBoundary();
    // A grapheme wider than the window (a long run of combining marks):
    // at least never split a surrogate pair.
    if (previous <= 0 && begin > 0)
        return at > floor && text.at(at).isLowSurrogate() ? at - 1 : at;
    return qMax(floor, begin + previous);
}

// Moves the cut before a run of markers it would split ("``|`").
int DisplayTextCap::outsideMarkerRun(const QString &text, int at, int floor)
{
    if (at <= floor || at >= text.size() || !isMarker(text.at(at)) || text.at(at - 1) != text.at(at))
        return at;
    int start = at;
    while (start > floor && text.at(start - 1) == text.at(at))
        --start;
    return start > floor ? start : at;
}

// Moves the cut to just after the last space close before it.
int DisplayTextCap::afterSpace(const QString &text, int at, int floor)
{
    for (int i = at; i > floor && i > at - spaceSearch; --i) {
        if (text.at(i - 1).isSpace())
            return i;
    }
    return at;
}

DisplayTextCap::Cut DisplayTextCap::piece(const QString &text, int from, int characters, int lines)
{
    from = qBound(0, from, text.size());
    const int limit = qMin(text.size(), from + qMax(1, characters));
    int seenLines = 1;
    int i = from;
    for (; i < limit; ++i) {
        const int breakLength = lineBreakLength(text, i);
        if (breakLength == 0)
            continue;
        if (seenLines == lines)
            return {i, qMin(text.size(), i + breakLength)};
        ++seenLines;
        i += breakLength - 1;
    }
    // A CR LF across the limit: the piece ends before it.
    if (i > limit)
        return {limit - 1, i};
    if (limit == text.size())
        return {limit, limit};
    // The limit itself may sit on the break that ends the piece.
    if (const int breakLength = lineBreakLength(text, limit))
        return {limit, qMin(text.size(), limit + breakLength)};
    int end = afterSpace(text, limit, from + 1);
    end = outsideMarkerRun(text, end, from + 1);
    end = graphemeStart(text, end, from + 1);
    return {end, end};
}
