#include "ZemvoAddressChecks.h"

#include <QByteArrayList>
#include <QVector>

#include <cstring>

#include <algorithm>

// The e-mail check is a hand-written scanner rather than a regular
// expression: a backtracking matcher takes exponential time on crafted
// input, and this check sees text typed by anyone.
namespace {

using Text = QVector<uint>;

constexpr int kMaxAddressUnits = 255;
constexpr int kMaxLocalUnits = 65;
constexpr int kMaxLabelLength = 64;
constexpr int kMaxLiteralLength = 64;

bool isAsciiLetter(uint c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiAlnum(uint c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool isHexDigit(uint c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint asciiLower(uint c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Characters of an unquoted atom (either case of a letter).
bool isAtomChar(uint c)
{
    return c == 0x21 || (c >= 0x23 && c <= 0x27) || c == 0x2A || c == 0x2B || c == 0x2D
        || (c >= 0x2F && c <= 0x39) || c == 0x3D || c == 0x3F || (c >= 0x5E && c <= 0x7E)
        || (c >= 'A' && c <= 'Z');
}

// Characters allowed unescaped inside a quoted string.
bool isQuotedChar(uint c)
{
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F)
        || c == 0x21 || (c >= 0x23 && c <= 0x5B) || (c >= 0x5D && c <= 0x7F);
}

// The length limits count "units": a character other than a backslash or a
// quote, or a backslash with the character it escapes, each with an optional
// quote before and after. maxUnits[p] is the largest number of units that
// cover exactly the first p characters (-1: none do). One forward pass.
QVector<int> maxUnitsToEachPosition(const Text &t)
{
    const int n = t.size();
    QVector<int> best(n + 1, -1);
    best[0] = 0;
    for (int i = 0; i < n; ++i) {
        if (best[i] < 0)
            continue;
        for (int j = i; j <= i + 1 && j < n; ++j) {
            if (j == i + 1 && t[i] != '"')
                break;
            int k = -1;
            if (t[j] == '\\') {
                if (j + 1 < n && t[j + 1] <= 0x7E)
                    k = j + 2;
            } else if (t[j] != '"') {
                k = j + 1;
            }
            if (k < 0)
                continue;
            const int units = std::min(best[i] + 1, kMaxAddressUnits);
            best[k] = std::max(best[k], units);
            if (k < n && t[k] == '"')
                best[k + 1] = std::max(best[k + 1], units);
        }
    }
    return best;
}

bool withinLengthLimits(const Text &t)
{
    const QVector<int> best = maxUnitsToEachPosition(t);
    for (int p = 0; p < best.size(); ++p) {
        if (best[p] >= kMaxAddressUnits)
            return false;
        if (p < t.size() && t[p] == '@' && best[p] >= kMaxLocalUnits)
            return false;
    }
    return true;
}

// Dot-separated atoms or quoted strings; returns the index just past the
// local part, or -1.
int scanLocalPart(const Text &t)
{
    const int n = t.size();
    int pos = 0;
    for (;;) {
        if (pos < n && t[pos] == '"') {
            ++pos;
            while (pos < n && t[pos] != '"') {
                if (t[pos] == '\\') {
                    if (pos + 1 >= n || t[pos + 1] > 0x7F)
                        return -1;
                    pos += 2;
                } else if (isQuotedChar(t[pos])) {
                    ++pos;
                } else {
                    return -1;
                }
            }
            if (pos >= n)
                return -1;
            ++pos;
        } else {
            const int start = pos;
            while (pos < n && isAtomChar(t[pos]))
                ++pos;
            if (pos == start)
                return -1;
        }
        if (pos < n && t[pos] == '.') {
            ++pos;
            continue;
        }
        return pos;
    }
}

// Alphanumeric runs joined by hyphens, no hyphen at either end.
bool isLabel(const Text &t, int begin, int end)
{
    if (begin >= end || !isAsciiAlnum(t[begin]) || !isAsciiAlnum(t[end - 1]))
        return false;
    for (int i = begin; i < end; ++i) {
        if (!isAsciiAlnum(t[i]) && t[i] != '-')
            return false;
    }
    return true;
}

bool isHostName(const Text &t, int begin, int end)
{
    int labels = 0;
    int labelStart = begin;
    for (int i = begin; i <= end; ++i) {
        if (i < end && t[i] != '.')
            continue;
        if (i - labelStart >= kMaxLabelLength || !isLabel(t, labelStart, i))
            return false;
        ++labels;
        if (i == end && !isAsciiLetter(t[labelStart]))
            return false;
        labelStart = i + 1;
    }
    return labels >= 2;
}

// Lower-cased ASCII text of a bracketed literal.
using Literal = QByteArray;

// 1 to 4 hex digits per group, groups joined by single colons.
bool isGroupList(const Literal &s, int minGroups, int maxGroups)
{
    if (s.isEmpty())
        return false;
    const QList<QByteArray> groups = s.split(':');
    if (groups.size() < minGroups || groups.size() > maxGroups)
        return false;
    for (const QByteArray &g : groups) {
        if (g.isEmpty() || g.size() > 4)
            return false;
        for (char c : g) {
            if (!isHexDigit(static_cast<uchar>(c)))
                return false;
        }
    }
    return true;
}

bool isOptionalGroupList(const Literal &s, int maxGroups)
{
    return s.isEmpty() || isGroupList(s, 1, maxGroups);
}

bool isIPv4(const Literal &s)
{
    const QList<QByteArray> parts = s.split('.');
    if (parts.size() != 4)
        return false;
    for (const QByteArray &p : parts) {
        if (p.isEmpty() || p.size() > 3 || (p.size() > 1 && p[0] == '0'))
            return false;
        for (char c : p) {
            if (c < '0' || c > '9')
                return false;
        }
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

// How many hex digits in s are followed by one of the given characters.
int hexDigitsFollowedBy(const Literal &s, const char *followers)
{
    int count = 0;
    for (int i = 0; i + 1 < s.size(); ++i) {
        if (isHexDigit(static_cast<uchar>(s[i])) && std::strchr(followers, s[i + 1]))
            ++count;
    }
    return count;
}

// "a::b" forms: some "::" splits s into optional group lists.
bool isCompressed(const Literal &s, int maxLeft, bool rightEndsInColon, int maxRight)
{
    for (int k = s.indexOf("::"); k >= 0; k = s.indexOf("::", k + 1)) {
        Literal right = s.mid(k + 2);
        if (rightEndsInColon && !right.isEmpty()) {
            if (!right.endsWith(':'))
                continue;
            right.chop(1);
            if (right.isEmpty())
                continue;
        }
        if (isOptionalGroupList(s.left(k), maxLeft) && isOptionalGroupList(right, maxRight))
            return true;
    }
    return false;
}

bool isIPv6(const Literal &s)
{
    if (isGroupList(s, 8, 8))
        return true;
    return hexDigitsFollowedBy(s + ']', ":]") < 7 && isCompressed(s, 6, false, 6);
}

bool isIPv6WithIPv4(const Literal &s)
{
    const int lastColon = s.lastIndexOf(':');
    if (lastColon < 0 || !isIPv4(s.mid(lastColon + 1)))
        return false;
    const Literal prefix = s.left(lastColon + 1);
    if (isGroupList(prefix.left(prefix.size() - 1), 6, 6))
        return true;
    return hexDigitsFollowedBy(s, ":") < 5 && isCompressed(prefix, 4, true, 4);
}

bool isAddressLiteral(const Text &t, int begin, int end)
{
    if (end - begin < 2 || t[begin] != '[' || t[end - 1] != ']')
        return false;
    if (end - begin - 2 > kMaxLiteralLength)
        return false;
    Literal s;
    for (int i = begin + 1; i < end - 1; ++i) {
        if (t[i] > 0x7F)
            return false;
        s.append(static_cast<char>(asciiLower(t[i])));
    }
    if (s.startsWith("ipv6:")) {
        const Literal v6 = s.mid(5);
        return isIPv6(v6) || isIPv6WithIPv4(v6);
    }
    return isIPv4(s);
}

} // namespace

bool isValidEmailAddress(const QString &text)
{
    const Text t = text.trimmed().toUcs4();
    if (!withinLengthLimits(t))
        return false;
    const int at = scanLocalPart(t);
    if (at < 0 || at >= t.size() || t[at] != '@')
        return false;
    const int domain = at + 1;
    return isHostName(t, domain, t.size()) || isAddressLiteral(t, domain, t.size());
}

bool looksLikeDomainName(const QString &text)
{
    static const char *const suffixes[] = {
        ".us", ".uk", ".tv", ".se", ".ru", ".pl", ".org", ".no", ".nl", ".net",
        ".mil", ".me", ".jp", ".it", ".info", ".in", ".ie", ".hu", ".gov", ".fr",
        ".fi", ".eu", ".es", ".edu", ".de", ".cz", ".com", ".co", ".cn", ".ch",
        ".cc", ".ca", ".br", ".biz", ".be", ".au", ".at",
    };
    const bool startsWithWww = text.startsWith(QLatin1String("www."));
    for (const char *suffix : suffixes) {
        const QLatin1String s(suffix);
        const int found = text.indexOf(s);
        if (found < 0)
            continue;
        if (startsWithWww)
            return true;
        const int after = found + s.size();
        const bool nameOnly = found > 0 && std::all_of(text.cbegin(), text.cbegin() + found, [](QChar c) {
            return c.unicode() < 0x80 && (isAsciiAlnum(c.unicode()) || c == QLatin1Char('-'));
        });
        if (nameOnly && (after == text.size() || text.at(after) == QLatin1Char('/')))
            return true;
    }
    return false;
}
