#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// What a web page says about itself: its Open Graph title, site name,
// description and picture, its HTML title, description and icon. Read from
// the head of the page's HTML; every text has its entities decoded and its
// white space folded, and the addresses are made absolute against the page.
struct RichLinkPage
{
    QString ogTitle, htmlTitle, ogSiteName, description;
    QUrl imageUrl, faviconUrl;

    static RichLinkPage parse(const QByteArray &html, const QUrl &pageUrl);
};
