/*
 * Runs a contact step and then a conversation step, either to or from the server, and reports the
 * outcome in one signalFinished. Both commands go through submit(), which hands a context to the
 * runtime and calls the next step only when the request succeeded. The first failure ends the
 * chain, so the conversation step does not start after a failed contact step.
 */
#include "HeadlessBackup.h"

#include "ZemvoAccount.h"
#include "ZemvoContactBackupContext.h"
#include "ZemvoContactMan.h"
#include "ZemvoContactRestoreContext.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoBackupContext.h"
#include "ZemvoConvoRestoreContext.h"
#include "ZemvoConvoList.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoUserList.h"

#include <QScopeGuard>

using ZemvoCore::ZemvoRuntime;

// A template, so that `next` receives the concrete context type: backup() reads version and hash
// from it, which the common base need not have.
template <class Context, class Next>
void HeadlessBackup::submit(Context *context, const char *step, Next next)
{
    // The context is released only once nothing here reads it any more:
    // its deferred delete runs on whichever thread it lives on.
    connect(context, &Context::signalRequestCompleted, this, [this, step, next](Context *done) {
        // The guard runs when the lambda is left, after next() or fail() has read the context,
        // whichever branch was taken.
        const auto release = qScopeGuard([done] { done->deleteLater(); });
        if (done->result == 1 && done->apiStatus == 0)
            next(done);
        else
            fail(done, step);
    });
    // A refused context is deleted on the spot, and the chain ends with an answer naming the step.
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        emit signalFinished({{"ok", false}, {"step", step}, {"error", QStringLiteral("the runtime refused the request")}});
    }
}

// Success needs a result of 1 and an apiStatus of 0, so both values are reported to show which one
// was off.
void HeadlessBackup::fail(ZemvoRequestContext *context, const char *step)
{
    emit signalFinished({{"ok", false},
                         {"step", step},
                         {"status", context->result},
                         {"apiStatus", context->apiStatus},
                         {"error", context->resultText}});
}

QJsonObject HeadlessBackup::counts()
{
    return {{"ok", true},
            {"contacts", ZemvoUserList::instance().count()},
            {"conversations", ZemvoCore::getConvoList()->count()}};
}

// An asked-for backup goes out whether or not something changed since the
// last one.
void HeadlessBackup::backup()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session || !session->account()) {
        emit signalFinished({{"ok", false}, {"error", QStringLiteral("not signed in")}});
        return;
    }
    session->account()->needsBackup = true;
    if (ZemvoCore::ZemvoContactMan *manager = ZemvoCore::ZemvoContactMan::current())
        manager->setNeedsBackup();
    submit(new ZemvoContactBackupContext, "contacts", [this](ZemvoContactBackupContext *) {
        // Set only now, directly before the context that needs it, so a failed contact step leaves
        // this flag alone.
        ZemvoCore::ZemvoConvo::convoBackupNeeded = true;
        submit(new ZemvoConvoBackupContext, "conversations", [this](ZemvoConvoBackupContext *done) {
            QJsonObject outcome = counts();
            outcome.insert("version", done->version);
            outcome.insert("hash", done->hash);
            emit signalFinished(outcome);
        });
    });
}

// The contacts first: the conversations name their members by them.
void HeadlessBackup::restore()
{
    if (!ZemvoCore::ZemvoSession::activeSession()) {
        emit signalFinished({{"ok", false}, {"error", QStringLiteral("not signed in")}});
        return;
    }
    submit(new ZemvoContactRestoreContext, "contacts", [this](ZemvoContactRestoreContext *) {
        submit(new ZemvoConvoRestoreContext, "conversations",
               [this](ZemvoConvoRestoreContext *) { emit signalFinished(counts()); });
    });
}
