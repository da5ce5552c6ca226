#pragma once

#include "ZemvoRequestContext.h"

#include <QPointer>

namespace ZemvoCore {
class ZemvoUser;
}
class ZemvoProfileJobContext;
class ZemvoTaskService;
class ZemvoUserValidateUpdate;

// A local job that turns a user ID into a usable contact: finds or creates
// the user row, validates the user's keys, then (optionally) fetches the
// profile. It stops at the first step that fails and reports that failure;
// it completes exactly once. Child requests run on the task service given.
class ZemvoContactCreateContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    enum State { USER_KEY_LOAD = 0, USER_PROFILE_LOAD = 1, USER_LOAD_COMPLETE = 2 };

    ZemvoContactCreateContext(const QString &userIdOrName, bool fromUserStorage, bool fetchProfile, int requestId,
                              ZemvoTaskService *taskService = nullptr);

    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
    bool processError() override;
    bool executeJob() override;

    int state = USER_KEY_LOAD;
    bool fetchProfile;
    ZemvoCore::ZemvoUser *user = nullptr; // a listed row, not owned; null when none was found or made
    ZemvoTaskService *taskService;

signals:
    void signalRequestCompleted(ZemvoContactCreateContext *context);

private:
    bool loadKeys();
    bool loadProfile();
    void keysLoaded(ZemvoUserValidateUpdate *validation);
    void profileLoaded(ZemvoProfileJobContext *job);
    bool failTransition(const QString &text);
    void fail(int status, const QString &text);
    void complete();

    bool m_completed = false;
};
