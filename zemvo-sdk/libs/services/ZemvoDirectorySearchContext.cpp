/*
 * Searches the directory for a term, and holds two helpers for directory requests:
 * makeDirectoryRequest wraps already sealed text in the JSON envelope, and directoryApiStatus
 * turns the query's status into the context's apiStatus. processResponse and processError both
 * finish by emitting signalRequestCompleted.
 */
#include "ZemvoDirectorySearchContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoServicesLog.h"

#include <QDebug>
#include <QJsonDocument>

ZemvoHttpRequest *makeDirectoryRequest(ZemvoRequestContext &context, const QString &url, const QString &sealed)
{
    // Sealing reports failure as an empty string. Leaving here, before anything is allocated,
    // keeps context.url and context.httpRequest as they were, and the caller gets null.
    if (sealed.isEmpty()) {
        qCWarning(lcServices).noquote() << context.kindName() + ": Error, failed to create Directory Search request string!";
        return nullptr;
    }
    // Built as JSON, so no value can change the envelope's shape.
    const QJsonObject envelope{{"id", context.activeSessionAppId()}, {"encrypted", sealed}};
    auto *request = new ZemvoHttpRequest;
    request->bodyKind = ZemvoHttpRequest::Json;
    request->url = QUrl(url);
    request->jsonBody = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    context.url = request->url;
    context.httpRequest = request;
    return request;
}

int directoryApiStatus(int queryStatus)
{
    if (queryStatus == ZemvoServerSessionCodec::Success)
        return 0;
    // LibraryFailed becomes 9; empty input or a missing session becomes -2.
    return queryStatus == ZemvoServerSessionCodec::LibraryFailed ? 9 : -2;
}

ZemvoDirectorySearchContext::ZemvoDirectorySearchContext(const QString &searchTerm, int id)
    : ZemvoRequestContext(ZemvoRequestType::DirectorySearch, id)
    , term(searchTerm)
{
    qRegisterMetaType<ZemvoDirectorySearchContext *>("ZemvoDirectorySearchContext*");
}

ZemvoHttpRequest *ZemvoDirectorySearchContext::makeRequest()
{
    return makeDirectoryRequest(*this, ZemvoAppContext::getDirectorySearchURL(), query.searchRequestText(term));
}

void ZemvoDirectorySearchContext::processResponse()
{
    if (!query.parseSearchReply(data))
        qCWarning(lcServices).noquote() << "DirSearch failed: " + QString::number(query.status());
    apiStatus = directoryApiStatus(query.status());
    emit signalRequestCompleted(this);
}

bool ZemvoDirectorySearchContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
