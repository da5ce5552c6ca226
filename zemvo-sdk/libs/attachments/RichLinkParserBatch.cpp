/*
 * Collects preview data for a list of addresses, strictly one after the other. For each one, next
 * fetches the page, pageFetched parses it and asks for the picture, and fetchFavicon asks for the
 * icon before next runs again. The link in progress lives in m_current and m_faviconUrl, so two
 * chains must not overlap. The size of m_results is also the index of the next address, so each
 * address must append exactly one result. linkImageData then packs the collected results into a
 * protobuf message.
 */
#include "RichLinkParserBatch.h"

#include "RichLinkPage.h"

#include "Link.pb.h"

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFileTransfer)

namespace {

// Only bytes that read as a picture are kept.
bool isPicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // QImageReader opens the buffer itself. The checks look for a known format and a size and do
    // not decode the whole picture.
    QImageReader reader(&buffer);
    return !bytes.isEmpty() && reader.canRead() && reader.size().isValid();
}

} // namespace

RichLinkParserBatch::RichLinkParserBatch(const QStringList &urls, QNetworkAccessManager *nam,
                                         const RichLinkLimits &limits, QObject *parent)
    : QObject(parent)
    , m_urls(urls)
    , m_nam(nam)
    , m_limits(limits)
{
}

QString RichLinkParserBatch::displayUrl(const QUrl &url)
{
    QString host = url.host();
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        host = host.mid(4);
    return host + url.path(QUrl::FullyEncoded);
}

void RichLinkParserBatch::start()
{
    next();
}

void RichLinkParserBatch::next()
{
    // An empty list emits finished before start returns, so the signal must be connected first.
    if (m_results.size() == m_urls.size()) {
        emit finished();
        return;
    }
    m_current = RichLinkResult();
    // In strict mode a malformed address gives an invalid QUrl; its fetch then fails and leaves an
    // empty slot.
    const QUrl url(m_urls.at(m_results.size()), QUrl::StrictMode);
    m_current.url = url.toString();
    m_current.displayUrl = displayUrl(url);
    fetch(url, m_limits.pageBytes, &RichLinkParserBatch::pageFetched);
}

void RichLinkParserBatch::fetch(const QUrl &url, qint64 limit,
                                void (RichLinkParserBatch::*then)(bool, const QByteArray &, const QUrl &))
{
    // Each request gets a new object, because a RichLinkFetch cannot be started again after it has
    // ended.
    auto *one = new RichLinkFetch(m_nam, m_limits, limit, this);
    connect(one, &RichLinkFetch::done, this, [this, one, then](bool ok, const QByteArray &body, const QUrl &final) {
        one->deleteLater();
        // After the fetch's own handlers, so that it never ends inside them.
        QMetaObject::invokeMethod(
            this, [this, then, ok, body, final] { (this->*then)(ok, body, final); }, Qt::QueuedConnection);
    });
    // Started only after connecting, since a refused address emits done inside this call.
    one->start(url);
}

void RichLinkParserBatch::pageFetched(bool ok, const QByteArray &body, const QUrl &finalUrl)
{
    if (!ok) {
        m_results.append(RichLinkResult()); // an empty slot keeps the order
        next();
        return;
    }
    // Relative addresses are resolved against the address reached after redirects, not the one
    // asked for.
    const RichLinkPage page = RichLinkPage::parse(body, finalUrl);
    m_current.empty = false;
    m_current.ogTitle = page.ogTitle;
    m_current.htmlTitle = page.htmlTitle;
    m_current.ogSiteName = page.ogSiteName;
    m_current.description = page.description;
    // Kept in a member because the picture may be fetched before the icon is.
    m_faviconUrl = page.faviconUrl;
    if (RichLinkFetch::isWebUrl(page.imageUrl)) {
        m_current.imageUrl = page.imageUrl.toString();
        fetch(page.imageUrl, m_limits.imageBytes, &RichLinkParserBatch::imageFetched);
        return;
    }
    fetchFavicon();
}

void RichLinkParserBatch::imageFetched(bool ok, const QByteArray &body, const QUrl &)
{
    // A failed picture loses only its bytes; its address stays in the result. The icon's address,
    // in contrast, is stored only together with its bytes.
    if (ok && isPicture(body))
        m_current.imageBytes = body;
    fetchFavicon();
}

void RichLinkParserBatch::fetchFavicon()
{
    if (!RichLinkFetch::isWebUrl(m_faviconUrl)) {
        m_results.append(m_current);
        next();
        return;
    }
    fetch(m_faviconUrl, m_limits.imageBytes, &RichLinkParserBatch::faviconFetched);
}

void RichLinkParserBatch::faviconFetched(bool ok, const QByteArray &body, const QUrl &)
{
    if (ok && isPicture(body)) {
        m_current.faviconUrl = m_faviconUrl.toString();
        m_current.faviconBytes = body;
    }
    m_results.append(m_current);
    next();
}

QByteArray RichLinkParserBatch::linkImageData() const
{
    LinkImageData data;
    // Empty results get an item too, so positions in the message match those of the address list.
    for (const RichLinkResult &r : m_results) {
        LinkImageDataItem *item = data.add_dataitem();
        if (!r.imageUrl.isEmpty())
            item->set_imageurl(r.imageUrl.toStdString());
        if (!r.imageBytes.isEmpty())
            item->set_ogimage(r.imageBytes.constData(), size_t(r.imageBytes.size()));
        if (!r.faviconUrl.isEmpty())
            item->set_faviconurl(r.faviconUrl.toStdString());
        if (!r.faviconBytes.isEmpty())
            item->set_faviconimage(r.faviconBytes.constData(), size_t(r.faviconBytes.size()));
    }
    std::string bytes;
    if (!data.SerializeToString(&bytes)) {
        qCWarning(lcFileTransfer) << "CREATE LINK IMAGE DATA: Error - Failed to Serialize Message:";
        return QByteArray();
    }
    return QByteArray(bytes.data(), int(bytes.size()));
}
