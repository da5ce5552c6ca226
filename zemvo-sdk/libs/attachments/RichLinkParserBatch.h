#pragma once

#include "RichLinkFetch.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

class QNetworkAccessManager;

// The preview of one link; empty when its page gave nothing.
struct RichLinkResult
{
    bool empty = true;
    QString url, ogTitle, htmlTitle, ogSiteName, displayUrl, description;
    QString imageUrl, faviconUrl;
    QByteArray imageBytes, faviconBytes;
};

// Fetches the previews of a message's links one after the other: each
// page, then its picture and its icon, each fetch within the limits. The
// results come in the order of the links. Lives on the thread it runs on.
class RichLinkParserBatch : public QObject
{
    Q_OBJECT

public:
    RichLinkParserBatch(const QStringList &urls, QNetworkAccessManager *nam, const RichLinkLimits &limits,
                        QObject *parent = nullptr);
    void start();
    const QList<RichLinkResult> &results() const { return m_results; }
    // The pictures of every result as one serialized LinkImageData.
    QByteArray linkImageData() const;
    // The address without its scheme and a leading "www.".
    static QString displayUrl(const QUrl &url);

signals:
    void finished();

private:
    void next();
    void fetch(const QUrl &url, qint64 limit, void (RichLinkParserBatch::*then)(bool, const QByteArray &, const QUrl &));
    void pageFetched(bool ok, const QByteArray &body, const QUrl &finalUrl);
    void imageFetched(bool ok, const QByteArray &body, const QUrl &finalUrl);
    void faviconFetched(bool ok, const QByteArray &body, const QUrl &finalUrl);
    void fetchFavicon();

    QStringList m_urls;
    QNetworkAccessManager *m_nam;
    RichLinkLimits m_limits;
    QList<RichLinkResult> m_results;
    RichLinkResult m_current;
    QUrl m_faviconUrl;
};
