#include "ZemvoGetBotDirectoryContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoSession.h"
#include "ZemvoSessionDocument.h"

ZemvoGetBotDirectoryContext::ZemvoGetBotDirectoryContext(int id)
    : ZemvoRequestContext(ZemvoRequestType::GetBotDirectory, id)
{
    qRegisterMetaType<ZemvoGetBotDirectoryContext *>("ZemvoGetBotDirectoryContext*");
}

ZemvoHttpRequest *ZemvoGetBotDirectoryContext::makeRequest()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session || !requireActiveSession())
        return nullptr;
    return makeSessionTextRequest(ZemvoAppContext::getBotDirectoryURL(), session->getBotDirectoryString());
}

void ZemvoGetBotDirectoryContext::processResponse()
{
    qint32 state = 1;
    qint32 code = -2;
    const QList<QVariantHash> document = ZemvoSessionDocument::numberedEntries(data, state, code);
    result = state;
    apiStatus = code;
    for (const QVariantHash &item : document) {
        if (item.isEmpty())
            continue;
        entries.append(Entry{item.value(QStringLiteral("uname")).toString(),
                             item.value(QStringLiteral("userId")).toString(),
                             item.value(QStringLiteral("displayName")).toString(),
                             item.value(QStringLiteral("directory")).toBool()});
    }
    takeCoreStatus(result);
    emit signalRequestCompleted(this);
}

bool ZemvoGetBotDirectoryContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
