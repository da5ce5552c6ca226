#pragma once

#include "ZemvoRequestContext.h"

#include <QPointer>

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoKeyVerificationMgr;
class ZemvoUser;
}

// A local job that trusts the other member of a one-to-one conversation
// without verification ("not now"): it refreshes the member's keys, has
// the key verification manager send the mark to both sides' devices, and
// re-adds a member whose key had changed to the rooms that need the new
// key. It completes exactly once, also when a step cannot be taken (then
// with a failed status). Steps after the first run on the context's thread.
class ZemvoNotNowVerificationContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    enum Step { ValidateMembers = 0, SendMark = 1, ReaddToRooms = 2, Finish = 3 };

    ZemvoNotNowVerificationContext(ZemvoCore::ZemvoConvo *convo, bool manuallyUnverified, int requestId);

    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
    bool processError() override;
    bool executeJob() override;

    // The manager the mark goes through; none: the job fails at that step.
    void setKeyVerificationMgr(ZemvoCore::ZemvoKeyVerificationMgr *manager) { m_manager = manager; }

    ZemvoCore::ZemvoConvo *convo;
    int step = ValidateMembers;
    bool keyChanged = false;
    ZemvoCore::ZemvoUser *user = nullptr; // the conversation's member, not owned
    bool manuallyUnverified;

signals:
    void signalRequestCompleted(ZemvoNotNowVerificationContext *context);

public slots:
    void slotVerificationResponse();

private:
    bool validateMembers();
    bool sendMark();
    void fail(const QString &text);
    void complete();

    QPointer<ZemvoCore::ZemvoKeyVerificationMgr> m_manager;
    QMetaObject::Connection m_managerConnection;
    bool m_completed = false;
};
