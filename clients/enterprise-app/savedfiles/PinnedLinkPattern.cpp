/*
 * One case-insensitive pattern serves both to test a text for an https link and to list its links
 * without repeats.
 */
#include "PinnedLinkPattern.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &linkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("https:\\/\\/[a-zA-Z0-9+=!-+\\/-\u2027\u2030-\u2713\\-,.]*[a-zA-Z0-9+=!-+\\/-\u2027\u2030-\u2713\\-]"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

bool validateUrlForPinning(const QString &input)
{
    // The match is not anchored, so a link anywhere in the text is enough.
    return linkPattern().match(input).hasMatch();
}

QList<ZemvoMessageLink> extractPinnableLinks(const QString &text)
{
    QList<ZemvoMessageLink> links;
    auto matches = linkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QString url = matches.next().captured(0);
        if (url.isEmpty())
            continue;
        // The comparison is exact: links that differ only in case both stay.
        const bool known = std::any_of(links.cbegin(), links.cend(),
                                       [&url](const ZemvoMessageLink &link) { return link.url == url; });
        if (!known) {
            ZemvoMessageLink link;
            link.url = url;
            links.append(link);
        }
    }
    return links;
}
