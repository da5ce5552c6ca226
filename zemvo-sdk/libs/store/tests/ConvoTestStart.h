#pragma once

// How the conversation tests start: a signed-in store over the test's
// clock, and the users a look-up would have listed.

#include "ConvoTestSupport.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace ConvoTest {

// The steps of signIn(); QVERIFY needs a function without a value.
inline void signInSteps(const QTemporaryDir &dir, int edition, EnvironmentMgr *&environment, const QString &userName,
                        const std::function<void(EnvironmentMgr &)> &configure)
{
    QVERIFY(dir.isValid());
    StoreTest::useDataDirectory(dir.path());
    environment = new EnvironmentMgr(edition, true);
    if (configure)
        configure(*environment);
    installHooks(environment);
    QVERIFY(RowTest::createStore(RowTest::generateAccount(userName)));
    QVERIFY(RowTest::signIn());
}

// Where most conversation tests start: the data directory in `dir`, a
// production EnvironmentMgr of the edition (the caller deletes it), set up
// by `configure` when given, with the hooks over the test's clock, and the
// account of `userName` stored and signed in. False when a step failed the
// running test.
inline bool signIn(const QTemporaryDir &dir, int edition, EnvironmentMgr *&environment,
                   const QString &userName = QStringLiteral("ann"),
                   const std::function<void(EnvironmentMgr &)> &configure = nullptr)
{
    signInSteps(dir, edition, environment, userName, configure);
    return !QTest::currentTestFailed();
}

// Each user stored and in the user list, as a look-up leaves them.
inline void storeAndList(const QList<ZemvoCore::ZemvoUser *> &users)
{
    for (ZemvoCore::ZemvoUser *u : users) {
        u->Save();
        u->addToUserList();
    }
}

} // namespace ConvoTest
