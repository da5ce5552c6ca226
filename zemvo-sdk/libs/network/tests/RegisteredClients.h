#pragma once

// Users registered with the test server the way the client registers them,
// each installation in a data directory of its own, and signing in and out
// of them one at a time (the core library has one active session per
// process). Needs a running test server, a logged-in task service and the
// server's authority pinned (TaskServiceFixture).

#include <QString>
#include <QTemporaryDir>

class ZemvoTaskService;

namespace nettest {

class NetworkTestServer;

class RegisteredClients
{
public:
    RegisteredClients(NetworkTestServer &server, ZemvoTaskService &service);
    ~RegisteredClients();

    // Registers the user from the installation (a new account, or this
    // installation added to an existing one), then signs out.
    bool registerUser(const QString &user, const QString &installation, bool newUser = true);
    // Signs the user in from the installation with the password: the
    // store is open with its users listed, and the session active with its
    // server session.
    bool signIn(const QString &user, const QString &installation);
    void signOut();
    // Makes the installation's data directory the current one (created
    // when missing), without signing in.
    bool useInstallation(const QString &installation);

    static inline const QString password = QStringLiteral("a long pass phrase");

private:

    NetworkTestServer &m_server;
    ZemvoTaskService &m_service;
    QTemporaryDir m_root;
};

} // namespace nettest
