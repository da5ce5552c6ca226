/*
 * Appends each accepted start and every stop to public lists and keeps one running flag. A start
 * while running, or with refuseStarts set, returns false and is not recorded, whereas a stop is
 * recorded even when nothing runs.
 */
#include "ZemvoRecordingAVSession.h"

#include <QRandomGenerator>

namespace ZemvoCore {

bool ZemvoRecordingAVSession::start(const QString &callId, const QByteArray &callKey, const QString &callURI,
                                    const QString &callURIIPv6, const Args &args)
{
    if (m_running || refuseStarts)
        return false;
    starts.append({callId, callKey, callURI, callURIIPv6, args});
    m_running = true;
    return true;
}

void ZemvoRecordingAVSession::stop(bool endSession)
{
    stops.append(endSession);
    m_running = false;
}

void ZemvoRecordingAVSession::whenStopped(std::function<void()> function)
{
    // Runs at once, before returning: stop has no work left to wait for.
    if (function)
        function();
}

QByteArray ZemvoRecordingAVSession::generateCallKey()
{
    QByteArray key(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    return key;
}

} // namespace ZemvoCore
