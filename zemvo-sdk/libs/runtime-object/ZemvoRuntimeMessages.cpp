// The facade's message operations for a composer and a view: opening the
// one-to-one conversation with a user (through the one-to-one manager),
// the text send of one typed message
// to one user in it (both made by ZemvoTextSend), and the visit of the
// messages the conversations hold.
#include "ZemvoRuntime.h"

#include "ZemvoFileSend.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoMessage.h"
#include "ZemvoOneToOneMgr.h"
#include "ZemvoSendContext.h"
#include "ZemvoSession.h"
#include "ZemvoTextSend.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

namespace ZemvoCore {

namespace {

bool signedIn(QString *error)
{
    if (ZemvoRuntime::isStarted() && ZemvoSession::activeSession())
        return true;
    *error = QStringLiteral("not signed in");
    return false;
}

} // namespace

QString ZemvoRuntime::openOneToOne(const QString &userId, QString *error)
{
    if (!signedIn(error))
        return QString();
    ZemvoOneToOneMgr *manager = getOneToOneMgr();
    if (!manager) {
        ZemvoConvo *convo = ZemvoTextSend::oneToOne(userId, error);
        return convo ? convo->vGroupID : QString();
    }
    int status = 0;
    ZemvoUser *user = createUserWithUsername(userId, status);
    if (!user || status != 1) {
        *error = QStringLiteral("not a valid user");
        return QString();
    }
    ZemvoConvo *convo = manager->openOneToOne(user, 0, 0);
    if (!convo)
        *error = QStringLiteral("no conversation id for the recipient");
    return convo ? convo->vGroupID : QString();
}

namespace {

// A composed message handed to the message service, `done` called when it
// completes either way; null (and the context gone) when it was refused.
QPointer<ZemvoSendContext> sendComposed(ZemvoSendContext *context, QObject *receiver,
                                        std::function<void(ZemvoSendContext *)> done, QString *error)
{
    if (!context)
        return nullptr;
    const auto complete = [context, done] {
        if (done)
            done(context);
    };
    QPointer<ZemvoSendContext> sent = ZemvoRuntime::sendMessageWithCallbacks(context, receiver, complete, complete);
    if (!sent) {
        *error = QStringLiteral("the message service refused the send");
        context->deleteLater();
    }
    return sent;
}

} // namespace

QPointer<ZemvoSendContext> ZemvoRuntime::sendText(const QString &userId, const QString &text, QObject *receiver,
                                                  std::function<void(ZemvoSendContext *)> done, QString *error)
{
    return sendText(userId, text, ZemvoMessageMetadata(), receiver, std::move(done), error);
}

QPointer<ZemvoSendContext> ZemvoRuntime::sendText(const QString &userId, const QString &text,
                                                  const ZemvoMessageMetadata &metadata, QObject *receiver,
                                                  std::function<void(ZemvoSendContext *)> done, QString *error)
{
    if (!signedIn(error))
        return nullptr;
    return sendComposed(ZemvoTextSend::compose(userId, text, error, metadata), receiver, std::move(done), error);
}

QPointer<ZemvoSendContext> ZemvoRuntime::sendFile(const QString &userId, const FileInfo &file, QObject *receiver,
                                                  std::function<void(ZemvoSendContext *)> done, QString *error)
{
    if (!signedIn(error))
        return nullptr;
    return sendComposed(ZemvoFileSend::compose(userId, file, error), receiver, std::move(done), error);
}

namespace {

int visitConversation(ZemvoConvo *convo, const std::function<void(ZemvoMessage *)> &visit)
{
    ZemvoMessageList *list = convo->convoMessageList();
    if (!list)
        return 0;
    const QList<ZemvoDBObject *> items = list->lockAndGetItems(false);
    int visited = 0;
    for (ZemvoDBObject *item : items) {
        if (auto *message = dynamic_cast<ZemvoMessage *>(item)) {
            visit(message);
            ++visited;
        }
    }
    list->unlock();
    return visited;
}

} // namespace

int ZemvoRuntime::visitMessages(const QString &vGroupID, const std::function<void(ZemvoMessage *)> &visit)
{
    if (!isStarted() || !ZemvoSession::activeSession())
        return -1;
    if (!vGroupID.isEmpty()) {
        ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
        return convo ? visitConversation(convo, visit) : -1;
    }
    // One list's lock at a time. Conversations live until the store
    // closes, which happens on this (the GUI) thread.
    const QList<ZemvoDBObject *> items = ZemvoConvoList::instance().lockAndGetItems(true);
    int visited = 0;
    for (ZemvoDBObject *item : items) {
        if (auto *convo = dynamic_cast<ZemvoConvo *>(item))
            visited += visitConversation(convo, visit);
    }
    return visited;
}

} // namespace ZemvoCore
