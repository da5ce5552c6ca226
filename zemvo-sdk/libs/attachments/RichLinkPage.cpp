/*
 * Picks the title, description, picture and icon for a link preview out of a page's HTML with
 * regular expressions, not a full HTML parser. RichLinkPage::parse cuts the input down to the
 * head, takes the title element, then walks the meta and link tags in order, reading their values
 * through attribute. Texts pass through decoded and addresses through absolute. Nothing is kept
 * between calls except the compiled patterns and the entity table.
 */
#include "RichLinkPage.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// The head is all that is read of a page.
constexpr int headBytes = 512 * 1024;

// Each entity is replaced once, from left to right, and the output is not scanned again, so
// "&amp;lt;" becomes "&lt;" and not "<". Folding white space comes last and so also covers spaces
// that came from entities.
QString decoded(const QString &text)
{
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);"));
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QStringLiteral(" ")},
    };
    QString out;
    int from = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        const QString name = m.captured(1);
        bool ok = false;
        uint code = 0;
        if (name.startsWith(QLatin1String("#x")))
            code = name.mid(2).toUInt(&ok, 16);
        else if (name.startsWith(QLatin1Char('#')))
            code = name.mid(1).toUInt(&ok, 10);
        // Zero, surrogates, values above the Unicode range and numbers too large for uint fall to
        // the other branch. No name matches them there, so the entity stays as written; unknown
        // names do too.
        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
            out += QString::fromUcs4(&code, 1);
        else
            out += named.value(name, m.captured(0));
        from = m.capturedEnd();
    }
    out += text.mid(from);
    return out.simplified();
}

// The value may stand in double quotes, single quotes or none, and each form has its own capture
// group.
QString attribute(const QString &tag, const QString &name)
{
    const QRegularExpression re(
        QStringLiteral("\\b%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(tag);
    if (!m.hasMatch())
        return QString();
    for (int i = 1; i <= 3; ++i) {
        // A group that took no part starts at -1. Testing the start and not the text lets an empty
        // quoted value count as found.
        if (m.capturedStart(i) >= 0)
            return m.captured(i);
    }
    return QString();
}

// Entities are decoded first because an address in HTML may write & as an entity. An empty
// reference must stop here, since resolving it would give the address of the page itself.
QUrl absolute(const QUrl &page, const QString &reference)
{
    const QString text = decoded(reference);
    return text.isEmpty() ? QUrl() : page.resolved(QUrl(text));
}

} // namespace

RichLinkPage RichLinkPage::parse(const QByteArray &html, const QUrl &pageUrl)
{
    // The cut is made in bytes before decoding, so at most 524288 bytes are converted however long
    // the page is.
    QString text = QString::fromUtf8(html.left(headBytes));
    // Without a closing head tag, everything within the byte limit is searched.
    const int headEnd = text.indexOf(QLatin1String("</head"), 0, Qt::CaseInsensitive);
    if (headEnd > 0)
        text.truncate(headEnd);
    RichLinkPage page;
    // The lazy group stops at the first closing tag, and the dot option lets a title run over
    // several lines.
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch t = title.match(text);
    if (t.hasMatch())
        page.htmlTitle = decoded(t.captured(1));
    static const QRegularExpression tag(QStringLiteral("<(meta|link)\\b[^>]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString htmlDescription;
    auto it = tag.globalMatch(text);
    while (it.hasNext()) {
        const QString element = it.next().captured(0);
        if (element.startsWith(QLatin1String("<link"), Qt::CaseInsensitive)) {
            // rel is a list of words: "shortcut icon" contains "icon" as a word, while
            // "apple-touch-icon" does not.
            const QStringList rel = attribute(element, QStringLiteral("rel")).toLower().split(QLatin1Char(' '));
            if (page.faviconUrl.isEmpty() && rel.contains(QLatin1String("icon")))
                page.faviconUrl = absolute(pageUrl, attribute(element, QStringLiteral("href")));
            continue;
        }
        // property is preferred, and name is used when property is missing or empty.
        const QString key = (attribute(element, QStringLiteral("property")).isEmpty()
                                 ? attribute(element, QStringLiteral("name"))
                                 : attribute(element, QStringLiteral("property")))
                                .toLower();
        const QString content = attribute(element, QStringLiteral("content"));
        // The first non-empty value wins for each key; an empty one leaves room for a later tag.
        if (key == QLatin1String("og:title") && page.ogTitle.isEmpty())
            page.ogTitle = decoded(content);
        else if (key == QLatin1String("og:site_name") && page.ogSiteName.isEmpty())
            page.ogSiteName = decoded(content);
        else if (key == QLatin1String("og:description") && page.description.isEmpty())
            page.description = decoded(content);
        else if (key == QLatin1String("description") && htmlDescription.isEmpty())
            htmlDescription = decoded(content);
        else if ((key == QLatin1String("og:image") || key == QLatin1String("og:image:url")) && page.imageUrl.isEmpty())
            page.imageUrl = absolute(pageUrl, content);
    }
    // The plain description is held apart until now so that og:description wins even when it comes
    // later in the page.
    if (page.description.isEmpty())
        page.description = htmlDescription;
    // Falls back to the usual place at the root of the host: a page at /x/y gives /favicon.ico,
    // not /x/favicon.ico. Whether it exists shows only when it is fetched.
    if (page.faviconUrl.isEmpty() && pageUrl.isValid())
        page.faviconUrl = pageUrl.resolved(QUrl(QStringLiteral("/favicon.ico")));
    return page;
}
