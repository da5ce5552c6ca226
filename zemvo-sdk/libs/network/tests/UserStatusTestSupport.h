#pragma once

// What the user status tests share: users made from their ids, an account
// network, and a bounded wait for an answer.

#include "ZemvoUser.h"
#include "ZemvoUserEnvironment.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace nettest {

class NetworkEnvironment : public ZemvoCore::ZemvoUserEnvironment
{
public:
    QString accountNetworkId() const override { return QStringLiteral("net-1"); }
};

inline bool waitFor(QSignalSpy &spy)
{
    QElapsedTimer timer;
    timer.start();
    while (spy.isEmpty() && timer.elapsed() < 10000)
        QTest::qWait(5);
    return !spy.isEmpty();
}

inline ZemvoCore::ZemvoUser *userFor(const QString &userId)
{
    int status = 0;
    ZemvoCore::ZemvoUser *user = ZemvoCore::createUserWithUsername(userId, status);
    return status == 1 ? user : nullptr;
}

} // namespace nettest
