#include "HighlightScan.h"

#include "ZemvoAddressChecks.h"

#include <QRegularExpression>

namespace {

// Built once: the expressions hold no state between matches.
struct Expressions {
    QRegularExpression link{QStringLiteral(
        "https?:\\/\\/[a-zA-Z0-9+=!-+\\/-\\x{2027}\\x{2030}-\\x{2713}\\-,.]*[a-zA-Z0-9+=!-+\\/-\\x{2027}\\x{2030}-\\x{2713}\\-]")};
    QRegularExpression email{QStringLiteral("[a-zA-Z0-9\\._-]+\\@[a-zA-Z0-9%\\._-]*[a-zA-Z0-9]")};
    QRegularExpression mention{QStringLiteral("\\@[\\pL\\pM\\pN\\'\\@\\.!#$%&'*+-/=?^_`{|}~]*[\\pL\\pM\\pN\\']")};
    QRegularExpression word{QStringLiteral("[\\pL\\']{2,}")};
    QRegularExpression number{QStringLiteral("[+-]?[0-9](?:[0-9\\.:\\ \\(\\)\\/-]*[0-9])?")};
};

const Expressions &expressions()
{
    static const Expressions e;
    return e;
}

int lengthAt(const QRegularExpression &expression, const QString &text, int position)
{
    const QRegularExpressionMatch match =
        expression.match(text, position, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
    return match.hasMatch() ? match.capturedLength() : 0;
}

// The characters a number runs through after its first digit.
bool inNumberRun(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || u == '.' || u == ':' || u == ' ' || u == '(' || u == ')' || u == '/'
           || u == '-';
}

// A plain space that no match begun before it can run through: only
// numbers hold spaces, and only after a character of their run. What the
// scan decided before such a space depends on nothing after it.
bool isBreak(const QString &text, int position)
{
    return position >= 1 && text.at(position) == QLatin1Char(' ') && !inNumberRun(text.at(position - 1));
}

int commonPrefix(const QString &a, const QString &b)
{
    const int n = qMin(a.size(), b.size());
    int i = 0;
    while (i < n && a.at(i) == b.at(i))
        ++i;
    return i;
}

int commonSuffix(const QString &a, const QString &b, int prefix)
{
    const int n = qMin(a.size(), b.size()) - prefix;
    int i = 0;
    while (i < n && a.at(a.size() - 1 - i) == b.at(b.size() - 1 - i))
        ++i;
    return i;
}

} // namespace

HighlightScan::HighlightScan(const QString &previousText, const QVector<SyntaxToken> &previousTokens)
    : m_previousText(previousText), m_previousTokens(previousTokens)
{
}

// Keeps the previous tokens before the last break ahead of the edit and
// returns where scanning starts again (0 when there is no such break).
int HighlightScan::restartPoint(const QString &text, int prefix, QVector<SyntaxToken> &out) const
{
    int b = qMin(prefix, text.size()) - 1;
    while (b >= 1 && !isBreak(text, b))
        --b;
    if (b < 1)
        return 0;
    for (const SyntaxToken &token : m_previousTokens) {
        if (token.start >= b)
            break;
        out.append(token);
    }
    return b + 1;
}

QVector<SyntaxToken> HighlightScan::scan(const QString &text, const MisspeltCheck &misspelt)
{
    const int prefix = commonPrefix(m_previousText, text);
    const int suffix = commonSuffix(m_previousText, text, prefix);
    const int delta = text.size() - m_previousText.size();
    const int tailStart = text.size() - suffix;
    QVector<SyntaxToken> out;
    out.reserve(m_previousTokens.size() + 4);
    int p = restartPoint(text, prefix, out);
    m_rescannedFrom = p;
    int old = 0; // the first previous token not ending before p - delta
    while (p < text.size()) {
        if (p >= tailStart) {
            // The previous scan stood here too (not inside one of its
            // tokens): the rest of the text scans as it did then.
            const int q = p - delta;
            while (old < m_previousTokens.size() && m_previousTokens.at(old).start + m_previousTokens.at(old).length <= q)
                ++old;
            if (old == m_previousTokens.size() || m_previousTokens.at(old).start >= q) {
                for (int i = old; i < m_previousTokens.size(); ++i) {
                    SyntaxToken token = m_previousTokens.at(i);
                    token.start += delta;
                    out.append(token);
                }
                break;
            }
        }
        SyntaxToken token;
        if (matchAt(text, p, misspelt, token)) {
            out.append(token);
            p += token.length;
        } else {
            ++p;
        }
    }
    m_rescannedTo = p;
    return out;
}

bool HighlightScan::matchAt(const QString &text, int p, const MisspeltCheck &misspelt, SyntaxToken &token) const
{
    if (text.at(p).isSpace())
        return false;
    const Expressions &e = expressions();
    token.start = p;
    if ((token.length = lengthAt(e.link, text, p))) {
        token.kind = SyntaxTokenKind::Link;
    } else if ((token.length = lengthAt(e.email, text, p))) {
        token.kind = SyntaxTokenKind::Email;
        return isValidEmailAddress(text.mid(p, token.length));
    } else if ((token.length = lengthAt(e.mention, text, p))) {
        token.kind = SyntaxTokenKind::Mention;
    } else if ((token.length = lengthAt(e.word, text, p))) {
        token.kind = SyntaxTokenKind::Word;
        token.misspelt = misspelt && misspelt(QStringView(text).mid(p, token.length));
    } else if ((token.length = lengthAt(e.number, text, p))) {
        token.kind = SyntaxTokenKind::Number;
    }
    return token.length > 0;
}
