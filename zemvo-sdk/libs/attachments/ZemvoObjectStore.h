#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

class QNetworkReply;

// Where the attachments are kept, as the uploads and downloads see it:
// objects by name, put whole or in parts (S3's multipart protocol), read
// with ranges. The object store itself and the server's file proxy both
// speak it; they differ in their addresses and in how a request shows
// who sends it.
class ZemvoObjectStore
{
public:
    virtual ~ZemvoObjectStore() = default;

    // Object names are the guids the program makes: letters, digits, '-'
    // and '_' only, so no name can leave the bucket or a local folder.
    static bool isValidObjectName(const QString &name);

    virtual QNetworkReply *send(const QByteArray &method, const QString &object, const QUrlQuery &query,
                                const QByteArray &body,
                                const QList<QPair<QByteArray, QByteArray>> &headers = {}) const = 0;
    // The host the messages name as the file's domain.
    virtual QString domain() const = 0;

    // Bodies of at most this many bytes go in one PUT; larger files go in
    // parts of this size.
    static constexpr qint64 partSize = 8 * 1024 * 1024;

protected:
    // A request to `url` with the headers given, no redirects followed and
    // an octet-stream body unless the headers type it.
    static QNetworkRequest prepare(const QUrl &url, const QByteArray &method,
                                   const QList<QPair<QByteArray, QByteArray>> &headers);
};
