#include "ZemvoProfileJobContext.h"

#include "ZemvoNetworkLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserEnvironment.h"

#include <QDebug>

using ZemvoCore::ZemvoUser;

ZemvoProfileJobContext::ZemvoProfileJobContext(ZemvoUser *user, bool backup)
    : ZemvoJobContext(ProfileRefresh)
    , needsBackup(backup)
{
    qRegisterMetaType<ZemvoProfileJobContext *>("ZemvoProfileJobContext*");
    take(user);
}

ZemvoProfileJobContext::ZemvoProfileJobContext(const QList<ZemvoUser *> &list, bool backup)
    : ZemvoJobContext(ProfileRefresh)
    , needsBackup(backup)
{
    qRegisterMetaType<ZemvoProfileJobContext *>("ZemvoProfileJobContext*");
    for (ZemvoUser *user : list)
        take(user);
}

void ZemvoProfileJobContext::take(ZemvoUser *user)
{
    if (excludeFromProfileFetch(user) || users.contains(user))
        return;
    users.append(user);
    counterA = users.size();
}

bool ZemvoProfileJobContext::excludeFromProfileFetch(ZemvoUser *user)
{
    return !user || user->isReleased() || user->isInactive() || user->isBlocked || user->sealedSigningKey().isEmpty();
}

int ZemvoProfileJobContext::answeredCount() const
{
    QReadLocker locker(&lock);
    return counterB;
}

bool ZemvoProfileJobContext::countAnswer(bool ok, const QString &errorText)
{
    {
        QWriteLocker locker(&lock);
        if (completed)
            return false;
        ++counterB;
        if (!ok) {
            failed = true;
            resultText = errorText;
        }
        if (counterB < counterA)
            return true;
        completed = true;
    }
    finish();
    return true;
}

void ZemvoProfileJobContext::completeUnsent(const QString &text)
{
    {
        QWriteLocker locker(&lock);
        if (completed)
            return;
        completed = true;
        failed = true;
        resultText = text;
    }
    emit signalJobCompleted(this);
    if (autoDelete)
        deleteLater();
}

// The rows changed by the answers go in one transaction; the contact list
// needs a backup only when a person's name changed and a row was written.
void ZemvoProfileJobContext::finish()
{
    QList<ZemvoUser *> changed, added;
    for (ZemvoUser *user : qAsConst(users)) {
        if (user && user->isModified())
            (user->id() == -1 ? added : changed).append(user);
    }
    rowsSaved = ZemvoUser::bulkUpdate(changed) + ZemvoUser::bulkInsert(added);
    for (ZemvoUser *user : qAsConst(changed))
        user->setModified(false);
    if (needsBackup && namesChanged && rowsSaved > 0)
        ZemvoCore::ZemvoUserEnvironment::current().markContactsForBackup();
    emit signalJobCompleted(this);
    if (!autoDelete)
        return;
    if (!arguments.contains(ArgumentKeepJob))
        qCWarning(lcNetwork).noquote() << "ERROR: Argument does not exist ( id = " + QString::number(ArgumentKeepJob)
                                              + " ).";
    if (arguments.value(ArgumentKeepJob).isNull())
        deleteLater();
}
