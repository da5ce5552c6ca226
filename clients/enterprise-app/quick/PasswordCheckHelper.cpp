/*
 * Runs the check on the global thread pool; the watcher then signals the finish to result, which
 * emits the answer.
 */
#include "PasswordCheckHelper.h"

#include "ZemvoSession.h"

#include <QtConcurrent>

namespace {

bool checkWithActiveSession(const QString &password)
{
    // The local pointer holds the session during the check. Without a session the answer is false,
    // and of the return codes only 1 counts as right.
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    return session && session->verifyPasswordWithActiveSession(password) == 1;
}

} // namespace

PasswordCheckHelper::PasswordCheckHelper(QObject *parent)
    : PasswordCheckHelper(checkWithActiveSession, parent)
{
}

PasswordCheckHelper::PasswordCheckHelper(Check check, QObject *parent)
    : QObject(parent)
    , m_check(std::move(check))
{
    connect(&m_watcher, &QFutureWatcher<bool>::finished, this, &PasswordCheckHelper::result);
}

// A check still running finishes on its pool thread; its result has no
// one left to reach.
PasswordCheckHelper::~PasswordCheckHelper()
{
    m_watcher.disconnect(this);
    m_future.waitForFinished();
}

void PasswordCheckHelper::checkPassword(QString password)
{
    // The lambda carries copies of the check and the password, so the pool thread touches no
    // member of this object.
    m_future = QtConcurrent::run([check = m_check, password]() { return check(password); });
    m_watcher.setFuture(m_future);
}

void PasswordCheckHelper::result()
{
    emit passwordCheckResult(m_watcher.future().result());
}
