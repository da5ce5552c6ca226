#include "MessageSyntaxHighlighter.h"

#include "SpellEngine.h"
#include "SyntaxData.h"
#include "ZemvoAddressChecks.h"

#include <QRegularExpression>
#include <QTextCharFormat>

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

int matchAt(const QRegularExpression &expression, const QString &text, int position)
{
    const QRegularExpressionMatch match =
        expression.match(text, position, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
    return match.hasMatch() ? match.capturedLength() : 0;
}

} // namespace

MessageSyntaxHighlighter::MessageSyntaxHighlighter(const QColor &linkColor, const QColor &spellingErrorColor,
                                                   QTextDocument *document, bool spellCheckEnabled,
                                                   const QString &highlightTerm)
    : QSyntaxHighlighter(document), m_spellCheckEnabled(spellCheckEnabled), m_linkColor(linkColor),
      m_spellingErrorColor(spellingErrorColor), m_highlightTerm(highlightTerm)
{
}

void MessageSyntaxHighlighter::highlightBlock(const QString &text)
{
    const Expressions &e = expressions();
    auto *data = new SyntaxData;
    QTextCharFormat linkFormat;
    linkFormat.setForeground(m_linkColor);
    linkFormat.setFontUnderline(false);
    QTextCharFormat spellingFormat;
    spellingFormat.setForeground(m_spellingErrorColor);
    // Qt Quick's text draws single underlines only (in the text's colour).
    spellingFormat.setFontUnderline(true);
    QTextCharFormat numberFormat;
    numberFormat.setUnderlineStyle(QTextCharFormat::NoUnderline);
    const SpellEngine *spell = SpellEngine::instance();

    int p = 0;
    while (p < text.size()) {
        if (text.at(p).isSpace()) {
            ++p;
            continue;
        }
        if (const int n = matchAt(e.link, text, p)) {
            setFormat(p, n, linkFormat);
            data->links.append({p, n, text.mid(p, n)});
            p += n;
        } else if (const int n = matchAt(e.email, text, p)) {
            const QString address = text.mid(p, n);
            if (!isValidEmailAddress(address)) {
                ++p;
                continue;
            }
            setFormat(p, n, linkFormat);
            data->links.append({p, n, QStringLiteral("mailto:") + address});
            p += n;
        } else if (const int n = matchAt(e.mention, text, p)) {
            setFormat(p, n, linkFormat);
            p += n;
        } else if (const int n = matchAt(e.word, text, p)) {
            const bool atEnd = p + n == text.size();
            if (m_spellCheckEnabled && spell && !spell->isCorrect(text.mid(p, n)) && !(m_userTyping && atEnd))
                setFormat(p, n, spellingFormat);
            p += n;
        } else if (const int n = matchAt(e.number, text, p)) {
            setFormat(p, n, numberFormat);
            data->numbers.append({p, n, text.mid(p, n)});
            p += n;
        } else {
            ++p;
        }
    }
    highlightTerm(text);
    setCurrentBlockUserData(data);
}

// After the scan: the term's format replaces whatever the scan gave.
void MessageSyntaxHighlighter::highlightTerm(const QString &text)
{
    if (m_highlightTerm.isEmpty())
        return;
    QTextCharFormat termFormat;
    termFormat.setForeground(m_linkColor);
    termFormat.setFontUnderline(true);
    const QRegularExpression term(QStringLiteral("(") + QRegularExpression::escape(m_highlightTerm)
                                      + QStringLiteral(")"),
                                  QRegularExpression::CaseInsensitiveOption);
    auto matches = term.globalMatch(text);
    while (matches.hasNext())
        setFormat(matches.next().capturedStart(), m_highlightTerm.size(), termFormat);
}
