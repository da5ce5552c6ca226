#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The newest release of an appcast feed: its item's title and date, the
// version written between the title's parentheses ("Release (5.98.5 002)"),
// and the package its enclosure offers with the package's signature.
struct AppcastRelease {
    QString title;
    QString pubDate;
    QString version;
    QUrl packageUrl;
    QString signature;   // sparkle:edSignature, Base64
    qint64 length = -1;  // the enclosure's length, -1 when not given
};

// Reads a feed (RSS, one item per release, newest first). The release is the
// item that holds the first publication date; later items are not read, so
// a feed that breaks after the first release still counts as read.
class AppcastReader
{
public:
    // True when a release was found or the feed was read without error.
    bool read(const QByteArray &feed);

    bool found() const { return m_found; }
    const AppcastRelease &release() const { return m_release; }
    // The XML reader's error, empty when the feed was well formed.
    QString errorText() const { return m_errorText; }

private:
    void takeEnclosure(const class QXmlStreamAttributes &attributes);

    bool m_found = false;
    AppcastRelease m_release;
    QString m_errorText;
};
