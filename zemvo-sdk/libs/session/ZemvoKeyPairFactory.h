#pragma once

#include <QObject>
#include <QThread>

#include <memory>
#include <mutex>

namespace ZemvoCore {

class ZemvoKeyPair;

// Decides when new ephemeral key pairs must be generated and asks the
// key-rotation request for them, on a thread of its own. One process-wide
// instance, made when the session starts its timers and let go when the
// session closes. Callers on other threads (the commit worker, a finished
// key rotation) hold it while they use it: a sign-out that lets go meanwhile
// leaves the last holder to delete it. The instance lock is never held while
// the factory runs, so it orders before nothing (the database lock
// included). Both locks are standard mutexes: a contended QMutex waits
// inside the Qt library, where ThreadSanitizer sees neither the hand-over
// nor the lock order.
class ZemvoKeyPairFactory : public QObject
{
    Q_OBJECT

public:
    static constexpr int replenishBelow = 20;
    static constexpr int maximumRequest = 100;

    ZemvoKeyPairFactory();
    ~ZemvoKeyPairFactory() override;

    static std::shared_ptr<ZemvoKeyPairFactory> instance();
    static std::shared_ptr<ZemvoKeyPairFactory> ensureInstance();
    static void destroyInstance();

    // From any thread: asks for `number` pairs (0: top the table up to 20).
    void replenishKeyPairs(int number);
    // Gives the fallback pair held since the request its expiry time.
    void expireHeldFallbackKey();
    int heldFallbackIdentifier() const;

signals:
    void acceptkeyrequests(int number, bool fallback);

public slots:
    void makerequest(int number, bool fallback);

private:
    QThread m_thread;
    mutable std::mutex m_heldMutex;
    std::unique_ptr<ZemvoKeyPair> m_heldFallback; // guarded by m_heldMutex
};

} // namespace ZemvoCore
