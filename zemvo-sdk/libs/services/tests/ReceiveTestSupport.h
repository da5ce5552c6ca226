#pragma once

// What the receive tests share: a message service stand-in that the workers
// talk to, a decoder that reads a plain test payload, and a subscriber that
// keeps a journal.

#include "ZemvoKeyPair.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageWorkerHost.h"
#include "ZemvoMsgSubscriber.h"
#include "ZemvoMsgSubscriberMgr.h"
#include "ZemvoUserValidateUpdate.h"

#include "MessageBody.pb.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <functional>

namespace ReceiveTest {

// The service side of the workers, with the state a test looks at.
class Host : public ZemvoMessageWorkerHost
{
public:
    int serviceState() const override { return state; }
    void updateServiceState(int, int loginState, int) override { lastLoginState = loginState; }
    bool hasPendingDownloads() const override
    {
        QMutexLocker locker(&mutex);
        return !pending.isEmpty();
    }
    QList<ZemvoCore::ZemvoMessage *> takePendingDownloads() override
    {
        QMutexLocker locker(&mutex);
        QList<ZemvoCore::ZemvoMessage *> taken;
        taken.swap(pending);
        return taken;
    }
    int takeNextDownloadJobNumber() override
    {
        QMutexLocker locker(&mutex);
        return nextJob++;
    }
    void clearPendingDownloads() override
    {
        QMutexLocker locker(&mutex);
        pending.clear();
        nextJob = 0;
    }
    void requeueDownloads(const QList<ZemvoCore::ZemvoMessage *> &messages, int appContext) override
    {
        {
            QMutexLocker locker(&mutex);
            pending.append(messages);
            requeued.append(messages);
        }
        if (onRequeue && appContext >= 0)
            onRequeue(appContext);
    }
    ZemvoMsgSubscriberMgr *subscriberMgr() override { return &subscribers; }

    void add(ZemvoCore::ZemvoMessage *m)
    {
        QMutexLocker locker(&mutex);
        m->setPersist(false);
        m->setNotify(false);
        pending.append(m);
    }
    QList<ZemvoCore::ZemvoMessage *> requeuedMessages() const
    {
        QMutexLocker locker(&mutex);
        return requeued;
    }

    int state = 2;
    int lastLoginState = 0;
    ZemvoMsgSubscriberMgr subscribers;
    std::function<void(int appContext)> onRequeue;

private:
    mutable QMutex mutex;
    QList<ZemvoCore::ZemvoMessage *> pending;
    QList<ZemvoCore::ZemvoMessage *> requeued;
    int nextJob = 0;
};

// Test payloads are "<type>" for a message that opens as that type, or
// "fail" for one that does not (code 5, the unlock failed). A recall (4011)
// opens with its control part, as the commit step reads it. The commit
// worker's body decoder in these tests.
inline ZemvoCore::ZemvoMessageResult plainDecode(ZemvoCore::ZemvoMessage *m, const QByteArray &payload,
                                                 QList<ZemvoCore::ZemvoKeyPair *> * = nullptr)
{
    if (payload == "fail" || payload.isEmpty())
        return ZemvoCore::ZemvoMessageResult{-23, 0, 5};
    m->setType(payload.toInt());
    if (m->type == 4011) {
        MessageBody body;
        body.mutable_control()->mutable_deletemsgrequest()->set_msgid("recalled");
        m->setBodyData(QByteArray::fromStdString(body.SerializeAsString()), false, false);
    }
    return ZemvoCore::ZemvoMessageResult{1, 0, 0};
}

// A sender validation as the task worker finishes it: successful, with the
// sender as its one user. `onRead` runs when a worker reads the sender.
class AnsweredValidation : public ZemvoUserValidateUpdate
{
public:
    explicit AnsweredValidation(ZemvoCore::ZemvoUser *sender) : ZemvoUserValidateUpdate({sender}, true, true, 0) {}
    ZemvoCore::ZemvoUser *validatedSender() const override
    {
        return onRead ? onRead() : ZemvoUserValidateUpdate::validatedSender();
    }
    std::function<ZemvoCore::ZemvoUser *()> onRead;
};

// Journals "name:msgID" for each message of the types it handles.
class Journal : public ZemvoMsgSubscriber
{
public:
    Journal(QString name, QList<int> types) : m_name(std::move(name)), m_types(std::move(types)) {}
    bool handlesMessageType(int, int type, bool) override { return m_types.contains(type); }
    bool processControlMessage(ZemvoCore::ZemvoMessage *m) override
    {
        QMutexLocker locker(&m_mutex);
        m_entries.append(m_name + QLatin1Char(':') + m->msgID);
        return true;
    }
    QStringList entries() const
    {
        QMutexLocker locker(&m_mutex);
        return m_entries;
    }

private:
    QString m_name;
    QList<int> m_types;
    mutable QMutex m_mutex;
    QStringList m_entries;
};

} // namespace ReceiveTest
