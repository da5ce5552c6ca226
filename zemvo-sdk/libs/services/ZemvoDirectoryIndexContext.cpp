/*
 * Requests one page of the directory and reads the answer: makeRequest has the query seal page and
 * size and wraps that text in the shared envelope, and processResponse hands the reply to the same
 * query object. Success and failure both end in signalRequestCompleted.
 */
#include "ZemvoDirectoryIndexContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoDirectorySearchContext.h"
#include "ZemvoServicesLog.h"

#include <QDebug>

ZemvoDirectoryIndexContext::ZemvoDirectoryIndexContext(int indexPage, int size, int id)
    : ZemvoRequestContext(ZemvoRequestType::DirectoryIndex, id)
    , page(indexPage)
    , pageSize(size)
{
    qRegisterMetaType<ZemvoDirectoryIndexContext *>("ZemvoDirectoryIndexContext*");
}

ZemvoHttpRequest *ZemvoDirectoryIndexContext::makeRequest()
{
    ZemvoHttpRequest *request =
        makeDirectoryRequest(*this, ZemvoAppContext::getDirectoryIndexURL(), query.indexRequestText(page, pageSize));
    if (request)
        qCDebug(lcServices).noquote() << kindName() + ": " + request->url.toString() + " "
                                             + QString::fromUtf8(request->jsonBody);
    return request;
}

void ZemvoDirectoryIndexContext::processResponse()
{
    if (!query.parseIndexReply(data))
        qCWarning(lcServices).noquote() << "DirIndex failed: " + QString::number(query.status());
    // Set before the signal, since a directly connected receiver runs inside the emit and may read
    // apiStatus there.
    apiStatus = directoryApiStatus(query.status());
    emit signalRequestCompleted(this);
}

bool ZemvoDirectoryIndexContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
