/*
 * Walks an appcast feed token by token until the element holding the first publication date ends,
 * and keeps that release's fields. The title is remembered as it passes, because only a later
 * pubDate shows that it belongs to the release. An enclosure may stand before or after the
 * pubDate, so reading goes on to the end of the element.
 */
#include "AppcastReader.h"

#include <QXmlStreamReader>

namespace {

QString versionInTitle(const QString &title)
{
    // "Release (5.98.5 002)" has its parentheses at 8 and 19, so the 10 characters from 9 on are
    // taken. Missing or reversed parentheses give an empty version.
    const int open = title.indexOf(QLatin1Char('('));
    const int close = title.indexOf(QLatin1Char(')'));
    if (open < 0 || close <= open)
        return QString();
    return title.mid(open + 1, close - open - 1);
}

} // namespace

void AppcastReader::takeEnclosure(const QXmlStreamAttributes &attributes)
{
    m_release.packageUrl = QUrl(attributes.value(QLatin1String("url")).toString());
    m_release.signature = attributes.value(QLatin1String("sparkle:edSignature")).toString().trimmed();
    bool ok = false;
    const qint64 length = attributes.value(QLatin1String("length")).toLongLong(&ok);
    // A missing or unreadable length becomes -1, which the updater takes as no length to compare.
    m_release.length = ok ? length : -1;
}

bool AppcastReader::read(const QByteArray &feed)
{
    m_found = false;
    m_release = AppcastRelease();
    m_errorText.clear();
    QXmlStreamReader xml(feed);
    // Feeds name their attributes by prefix; an undeclared one is no reason
    // to refuse the feed.
    xml.setNamespaceProcessing(false);
    QString lastTitle;
    int depth = 0;        // open elements
    int releaseDepth = 0; // the depth of the element that holds the release
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // With rss, channel and item open, depth is 3 when pubDate sets releaseDepth. A
            // following enclosure raises it to 4 and its end lowers it again, so only the end of
            // the item matches and stops the loop.
            if (m_found && depth == releaseDepth)
                break;
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.qualifiedName();
        if (name == QLatin1String("item") && !m_found) {
            // Drops the enclosure of an earlier item that had no pubDate, so its package is not
            // paired with this item's title.
            m_release.packageUrl.clear();
            m_release.signature.clear();
            m_release.length = -1;
        }
        if (name == QLatin1String("enclosure")) {
            takeEnclosure(xml.attributes());
        } else if (!m_found && name == QLatin1String("title")) {
            // Read whole, so the text between elements is never taken for it.
            lastTitle = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // readElementText has already consumed the end tag, so depth must not be raised for
            // this element.
            continue;
        } else if (!m_found && name == QLatin1String("pubDate")) {
            m_release.pubDate = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            m_release.title = lastTitle;
            m_release.version = versionInTitle(lastTitle);
            m_found = true;
            releaseDepth = depth;
            continue;
        }
        ++depth;
    }
    if (xml.hasError())
        m_errorText = xml.errorString();
    // An error after the pubDate does not undo the release. A well-formed feed without one also
    // returns true, so callers must ask found() as well.
    return !xml.hasError() || m_found;
}
