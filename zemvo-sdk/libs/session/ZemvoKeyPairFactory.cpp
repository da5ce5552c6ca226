#include "ZemvoKeyPairFactory.h"

#include "ZemvoKeyPair.h"
#include "ZemvoLoginServices.h"
#include "ZemvoSessionLog.h"

#include <QtDebug>

namespace ZemvoCore {

namespace {

std::mutex g_instanceMutex;
std::shared_ptr<ZemvoKeyPairFactory> g_instance; // guarded by g_instanceMutex

} // namespace

ZemvoKeyPairFactory::ZemvoKeyPairFactory()
{
    m_thread.setObjectName(QStringLiteral("ZemvoKeyPairFactory"));
    moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
    connect(this, &ZemvoKeyPairFactory::acceptkeyrequests, this, &ZemvoKeyPairFactory::makerequest);
}

// Runs on the thread of the last holder, never on the factory's own: no
// holder lives there.
ZemvoKeyPairFactory::~ZemvoKeyPairFactory()
{
    m_thread.quit();
    m_thread.wait();
}

std::shared_ptr<ZemvoKeyPairFactory> ZemvoKeyPairFactory::instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance;
}

std::shared_ptr<ZemvoKeyPairFactory> ZemvoKeyPairFactory::ensureInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_shared<ZemvoKeyPairFactory>();
    return g_instance;
}

void ZemvoKeyPairFactory::destroyInstance()
{
    std::shared_ptr<ZemvoKeyPairFactory> factory;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        factory.swap(g_instance);
    }
    // Deleted here unless a caller still holds it (outside the lock).
}

void ZemvoKeyPairFactory::replenishKeyPairs(int number)
{
    if (number == 0) {
        const int count = ZemvoKeyPair::keyPairCount();
        qCDebug(lcSession) << "KEY PAIR FACTORY: Key database has" << count << "records";
        if (count >= replenishBelow)
            return;
        number = replenishBelow;
    }
    const bool fallback = ZemvoKeyPair::fallbackKeyNeeded();
    int asked = number < replenishBelow && fallback ? replenishBelow : number;
    asked = qMin(asked, maximumRequest);
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        m_heldFallback.reset(fallback ? ZemvoKeyPair::getFallbackKeyPair() : nullptr);
    }
    emit acceptkeyrequests(asked, fallback);
}

void ZemvoKeyPairFactory::makerequest(int number, bool fallback)
{
    if (!ZemvoLoginServices::current().requestKeyRotation(number, fallback))
        qCWarning(lcSession, "KEY PAIR FACTORY: no key rotation request is available");
}

void ZemvoKeyPairFactory::expireHeldFallbackKey()
{
    if (!ZemvoKeyPair::fallbackKeyNeeded())
        return;
    std::lock_guard<std::mutex> lock(m_heldMutex);
    if (m_heldFallback)
        ZemvoKeyPair::expireFallbackKey(m_heldFallback.get());
    ZemvoKeyPair::setFallbackKeyNeeded(false);
}

int ZemvoKeyPairFactory::heldFallbackIdentifier() const
{
    std::lock_guard<std::mutex> lock(m_heldMutex);
    return m_heldFallback ? m_heldFallback->identifier : 0;
}

} // namespace ZemvoCore
