#include "ZemvoGetBotDirectoryContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoSession.h"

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

// The document's entries are keyed "0", "1", …; an answer that does not open
// leaves the list empty with API status -2.
void ZemvoGetBotDirectoryContext::processResponse()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    qint32 state = 1;
    qint32 code = -2;
    const QVariantHash document = session ? session->decryptServerSessionHash(data, state, code) : QVariantHash();
    result = state;
    apiStatus = code;
    for (int i = 0; i < document.size(); ++i) {
        const QVariantHash item = document.value(QString::number(i)).toHash();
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
