#pragma once

#include "ZemvoJobContext.h"

#include <QList>
#include <QMap>
#include <QVariant>

namespace ZemvoCore {
class ZemvoUser;
}

// The task worker's job that fetches the profiles of its users: one profile
// get request per user, each reporting its answer here. The job completes
// exactly once, when every request has answered (or failed); answers that
// arrive after that are ignored. The answers are counted on the task thread.
class ZemvoProfileJobContext : public ZemvoJobContext
{
    Q_OBJECT
public:
    enum { ArgumentKeepJob = 41 };

    ZemvoProfileJobContext(ZemvoCore::ZemvoUser *user, bool needsBackup);
    ZemvoProfileJobContext(const QList<ZemvoCore::ZemvoUser *> &users, bool needsBackup);

    // True for users whose profile is not fetched: missing, released,
    // inactive, blocked or without a signing key.
    static bool excludeFromProfileFetch(ZemvoCore::ZemvoUser *user);

    int expectedCount() const { return counterA; }
    int answeredCount() const;

    // One request's answer (ok false: it failed, with its error text). The
    // answer that completes the job bulk-saves the users, marks the contacts
    // for backup when names changed, emits signalJobCompleted and, when the
    // job releases itself, deletes it later. False when the job had already
    // completed (the answer is ignored).
    bool countAnswer(bool ok, const QString &errorText);
    // Completes a job that sent nothing (no users, no network, ...).
    void completeUnsent(const QString &text);
    void noteNamesChanged() { namesChanged = true; }

    QList<ZemvoCore::ZemvoUser *> users;
    bool needsBackup;
    bool namesChanged = false;
    bool failed = false;
    int rowsSaved = 0;
    QMap<int, QVariant> arguments;

signals:
    void signalJobCompleted(ZemvoProfileJobContext *context);

private:
    void take(ZemvoCore::ZemvoUser *user);
    void finish();
};
