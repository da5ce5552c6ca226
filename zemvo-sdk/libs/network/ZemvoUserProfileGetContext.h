#pragma once

#include "ZemvoRequestContext.h"

#include <QPointer>

namespace ZemvoCore {
class ZemvoUser;
}
class ZemvoProfileJobContext;

// Fetches one user's profile (names, picture, bot flag, modification time)
// for its profile job and writes it into the user's row; the job saves the
// rows once every request answered. Built and sent by the task worker, which
// sets `user` and `parentJob`; it reports to the job, not by a signal.
class ZemvoUserProfileGetContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    explicit ZemvoUserProfileGetContext(int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    ZemvoCore::ZemvoUser *user = nullptr; // not owned

private:
    ZemvoProfileJobContext *job();
    // True when the answer was read and applied.
    bool applyProfile(const QVariantHash &profile);
    bool applyImage(const QByteArray &jpeg);

    // The job may be gone by the time a late answer arrives.
    QPointer<ZemvoProfileJobContext> m_job;
    bool m_jobTaken = false;
};
