#pragma once

// The signed-in session as rows see it, for tests without a session of
// their own: each answer is what the test sets (unset: no account, no
// clock, no time-to-live, nothing closed or removed). shared() is installed
// from its first use to the end of the process.

#include "ZemvoMessageEnvironment.h"

#include <functional>

struct TestMessageEnvironment : ZemvoCore::ZemvoMessageEnvironment
{
    std::function<ZemvoCore::ZemvoAccount *()> accountRow;
    std::function<qint64()> clock;
    std::function<qint64()> ttl;
    std::function<void(const QString &msgID)> closedContext;
    std::function<void(const QString &guid)> removedCopies;

    ZemvoCore::ZemvoAccount *account() const override { return accountRow ? accountRow() : nullptr; }
    qint64 clockTime() const override { return clock ? clock() : -1; }
    qint64 defaultTTL() const override { return ttl ? ttl() : -1; }
    void closeDecodeContext(const QString &msgID) override
    {
        if (closedContext)
            closedContext(msgID);
    }
    void removeAttachmentCopies(const QString &guid) override
    {
        if (removedCopies)
            removedCopies(guid);
    }

    ~TestMessageEnvironment() override
    {
        if (&current() == this)
            install(nullptr);
    }

    static TestMessageEnvironment &shared()
    {
        static TestMessageEnvironment environment;
        install(&environment);
        return environment;
    }
};
