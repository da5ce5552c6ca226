/*
 * Carries one button request through a chain of asynchronous answers, with its data kept in
 * members and a nonzero m_requestId marking it as pending. A user known locally goes straight to
 * createConvo; otherwise the validator answers in slotUserAdded, a status request follows, and
 * onStatusCompleted creates the conversation. The manager reports back in slotOneToOneCreated,
 * which fills the draft at once or leaves that to onConvoOpened when the conversation cannot be
 * activated yet. clearRequest ends the request, whether served or failed.
 */
#include "CreateOneToOneDM.h"

#include "ActiveConvoController.h"
#include "ConvoItem.h"
#include "DString.h"
#include "ZemvoException.h"

#include "ZemvoConvo.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QAtomicInt>
#include <QMetaObject>

namespace {

const char *const kNoticeTitle = "Create Direct Message Error";

int nextRequestId()
{
    // The old value plus one makes the first id 1, which leaves 0 free to mean that no request is
    // pending.
    static QAtomicInt counter;
    return counter.fetchAndAddOrdered(1) + 1;
}

} // namespace

CreateOneToOneDM::CreateOneToOneDM(ActiveConvoController *convoActivator, QObject *oneToOneMgr,
                                   QObject *usernameValidator, QObject *parent, RequestQueue queue)
    : QObject(parent)
    , m_convoActivator(convoActivator)
    , m_usernameValidator(usernameValidator)
    , m_oneToOneMgr(oneToOneMgr)
    , m_queue(queue ? std::move(queue) : RequestQueue([](ZemvoRequestContext *context) {
                                             return ZemvoCore::ZemvoRuntime::makeRequest(context, false, 0);
                                         }))
{
    // All three checks come before setParent, so a throw leaves the validator with the parent it
    // had.
    if (!convoActivator)
        throw ZemvoException(-1, QStringLiteral("ERROR: Cannot instantiate CreateOneToOneDM(): convoActivator is null"));
    if (!usernameValidator)
        throw ZemvoException(-1, QStringLiteral("ERROR: Unable to allocate memory for UsernameValidatorHelper"));
    if (!oneToOneMgr)
        throw ZemvoException(-1, QStringLiteral("ERROR: No convo manager available"));
    usernameValidator->setParent(this);
    // Both helpers are plain QObject pointers here, so the connections go by signature text. A
    // renamed signal or a differently written type still compiles and fails only at run time.
    connect(usernameValidator, SIGNAL(userAdded(ZemvoCore::ZemvoUser*)), this,
            SLOT(slotUserAdded(ZemvoCore::ZemvoUser*)));
    connect(usernameValidator, SIGNAL(userNotFound(QString)), this, SLOT(slotUserNotFound(QString)));
    connect(oneToOneMgr, SIGNAL(oneToOneCreated(QString)), this, SLOT(slotOneToOneCreated(QString)));
    connect(convoActivator, &ActiveConvoController::anyConvoActivated, this, &CreateOneToOneDM::onConvoOpened);
}

// A user known here is held to the same account check as one the server
// finds: the button names the account by its hash, not only by its name.
void CreateOneToOneDM::create1To1ViaButton(const QString &userAlias, const QString &userHash, int ttl, int bor,
                                           const QString &msgToDM)
{
    ZemvoCore::ZemvoUser *local = ZemvoCore::getUserWithUserID(userAlias);
    // The new id replaces that of an unfinished request, whose status answer then no longer
    // matches in onStatusCompleted.
    m_requestId = nextRequestId();
    m_userAlias = userAlias;
    m_userHash = userHash;
    m_ttl = ttl;
    m_bor = bor;
    m_msgToDM = msgToDM;
    m_user = nullptr;
    if (!local) {
        // The request stays pending; slotUserAdded or slotUserNotFound carries on from here.
        QMetaObject::invokeMethod(m_usernameValidator, "checkUser", Q_ARG(QString, userAlias));
        return;
    }
    // A different account under the same name drops the request without a notice to the user.
    if (local->getServerIDHash() != userHash) {
        clearRequest();
        return;
    }
    m_user = local;
    createConvo(local->getUserID());
}

void CreateOneToOneDM::slotUserAdded(ZemvoCore::ZemvoUser *user)
{
    if (!user) {
        notifyFailure(tr("Unable to create a direct message at this time"));
        return;
    }
    if (m_requestId == 0)
        return; // no request of ours waits for it
    if (user->getServerIDHash() != m_userHash) {
        clearRequest(); // the name belongs to another account than the button's
        return;
    }
    m_user = user;
    // The id travels with the context, so the answer can be matched to the request that asked.
    auto *status = new ZemvoGetUserStatusContext({user}, true, m_requestId, false);
    connect(status, &ZemvoGetUserStatusContext::signalRequestCompleted, this, &CreateOneToOneDM::onStatusCompleted);
    // A context that could not be queued is deleted here; a queued one is released in
    // onStatusCompleted.
    if (!m_queue(status)) {
        delete status;
        clearRequest();
        notifyFailure(tr("Unable to create a direct message at this time"));
    }
}

// An answer to an older request neither creates nor cancels: a newer
// click owns the record now.
void CreateOneToOneDM::onStatusCompleted(ZemvoGetUserStatusContext *context)
{
    if (context && context->requestId != m_requestId) {
        context->deleteLater();
        return;
    }
    const bool succeeded = context && context->apiStatus == 0 && context->result == 1;
    // Deleted later because its completion signal is still being delivered; the values needed were
    // read above.
    if (context)
        context->deleteLater();
    if (!succeeded || !m_user) {
        clearRequest();
        notifyFailure(tr("Unable to create a direct message at this time"));
        return;
    }
    createConvo(m_user->getUserID());
}

void CreateOneToOneDM::slotUserNotFound(QString userName)
{
    clearRequest();
    notifyFailure(tr("Unable to send a direct message to %1. User not found").arg(userName, 0, QLatin1Char(' ')));
}

void CreateOneToOneDM::createConvo(const QString &userId)
{
    // The manager's slot is called by name, so the argument types must match
    // createOneToOne(QString, int, int) exactly.
    QMetaObject::invokeMethod(m_oneToOneMgr, "createOneToOne", Q_ARG(QString, userId), Q_ARG(int, m_ttl),
                              Q_ARG(int, m_bor));
}

// Every new one-to-one conversation opens; the one the request asked for
// gets the button's text once, and the request is then done.
// The list row of a conversation just made may come after this report:
// the controller then opens it when the row is added, and the draft waits
// for that.
void CreateOneToOneDM::slotOneToOneCreated(QString vgroupID)
{
    m_awaitedVGroupId.clear();
    if (!m_convoActivator->activateConvo(vgroupID, true)) {
        // Only a pending request waits for the row; a conversation made for another reason has no
        // text to deliver.
        if (m_requestId != 0)
            m_awaitedVGroupId = vgroupID;
        return;
    }
    // When the text does not belong in this conversation the request stays pending, so the right
    // one can still receive it.
    if (m_requestId != 0 && appendToDraft(vgroupID))
        clearRequest();
}

void CreateOneToOneDM::onConvoOpened()
{
    if (m_awaitedVGroupId.isEmpty() || m_convoActivator->vgroupID() != m_awaitedVGroupId)
        return;
    const QString vgroupID = m_awaitedVGroupId;
    // Cleared before appendToDraft, which activates the conversation again: should that signal
    // come back here, it finds nothing awaited.
    m_awaitedVGroupId.clear();
    if (m_requestId != 0 && appendToDraft(vgroupID))
        clearRequest();
}

// True means the request is served, also when there was no text to add; false leaves it pending.
bool CreateOneToOneDM::appendToDraft(const QString &vgroupID)
{
    const QPointer<ConvoItem> item = m_convoActivator->currentItem();
    ZemvoCore::ZemvoConvo *convo = item ? item->getConvo() : nullptr;
    if (!convo || item->vgroupID() != vgroupID)
        return false;
    const QList<ZemvoCore::ZemvoUser *> members = convo->membership().memberSnapshot();
    // The conversation must have exactly one listed member, with the hash the button named, or the
    // text could land in the wrong draft.
    if (members.size() != 1 || members.first()->getServerIDHash() != m_userHash)
        return false;
    if (m_msgToDM.isEmpty())
        return true;
    const QString draft = DString::toString(m_convoActivator->getDraftMessage(), 0);
    // Text already typed is kept: a draft "Hi" and the text "help" give "Hi help", while an empty
    // draft gets no leading space.
    m_convoActivator->setDraftMessage(draft.isEmpty() ? m_msgToDM : draft + QLatin1Char(' ') + m_msgToDM);
    m_convoActivator->activateConvo(vgroupID, false);
    return true;
}

void CreateOneToOneDM::clearRequest()
{
    // With the id at 0, a late slotUserAdded returns early and a late status answer matches no
    // request.
    m_requestId = 0;
    m_awaitedVGroupId.clear();
    m_userAlias.clear();
    m_userHash.clear();
    m_msgToDM.clear();
    m_ttl = 0;
    m_bor = 0;
    m_user = nullptr;
}

void CreateOneToOneDM::notifyFailure(const QString &text)
{
    emit notifyDesktop(QtWarningMsg, text, QLatin1String(kNoticeTitle), QString());
}
