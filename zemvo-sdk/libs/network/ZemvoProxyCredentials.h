#pragma once

#include <QString>

class QAuthenticator;

// The proxy credentials the user entered, shared by every access manager and
// socket of the process. The GUI thread writes them; workers read them and
// count the attempts. One mutex guards all three values.
class ZemvoProxyCredentials
{
public:
    static constexpr int maxAttempts = 20;

    // Stores new credentials and starts counting again at 0.
    static void set(const QString &userName, const QString &password);
    static QString userName();
    static int attempts();
    // Counts one attempt and fills the authenticator; false when the
    // attempts are used up or no user name is stored.
    static bool answerCounted(QAuthenticator *authenticator);
    // Fills the authenticator without counting (web sockets).
    static void answer(QAuthenticator *authenticator);
};
