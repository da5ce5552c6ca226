#include "ZemvoProxyCredentials.h"

#include "ZemvoNetworkLog.h"

#include <QAuthenticator>
#include <QDebug>
#include <QMutex>

namespace {
QMutex g_mutex;
QString g_userName;
QString g_password;
int g_attempts = 0;

void logAnswer(const char *handler, const QString &user, QAuthenticator *authenticator)
{
    // The password is never logged.
    qCDebug(lcNetwork).noquote() << QString::fromLatin1(handler) << user;
    qCDebug(lcNetwork).noquote() << "AUTHENTICATOR REALM      : " + authenticator->realm();
    QStringList options;
    const QVariantHash all = authenticator->options();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        options << it.key() + QLatin1Char('=') + it.value().toString();
    qCDebug(lcNetwork).noquote() << "AUTHENTICATOR OPTIONS    : " + options.join(QStringLiteral(", "));
}
}

void ZemvoProxyCredentials::set(const QString &userName, const QString &password)
{
    QMutexLocker locker(&g_mutex);
    g_userName = userName;
    g_password = password;
    g_attempts = 0;
}

QString ZemvoProxyCredentials::userName()
{
    QMutexLocker locker(&g_mutex);
    return g_userName;
}

int ZemvoProxyCredentials::attempts()
{
    QMutexLocker locker(&g_mutex);
    return g_attempts;
}

bool ZemvoProxyCredentials::answerCounted(QAuthenticator *authenticator)
{
    QMutexLocker locker(&g_mutex);
    if (g_attempts >= maxAttempts || g_userName.isEmpty())
        return false;
    ++g_attempts;
    authenticator->setUser(g_userName);
    authenticator->setPassword(g_password);
    logAnswer("ZemvoNAM::handleProxyRequired", g_userName, authenticator);
    return true;
}

void ZemvoProxyCredentials::answer(QAuthenticator *authenticator)
{
    QMutexLocker locker(&g_mutex);
    authenticator->setUser(g_userName);
    authenticator->setPassword(g_password);
    logAnswer("ZemvoSocket::slotProxyAuthenticationRequired", g_userName, authenticator);
}
