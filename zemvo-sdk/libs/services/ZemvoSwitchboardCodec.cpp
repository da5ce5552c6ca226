/*
 * Builds the client's own frames, turns frames into bytes, and passes bytes through the active
 * core session for sealing and opening. Sealing and opening share one helper and differ only in
 * the core function given to it. Failures come back as an empty array or string, so callers have
 * to test for empty. Nothing is cached: the session is looked up again on each call.
 */
#include "ZemvoSwitchboardCodec.h"

#include "ZemvoLogger.h"
#include "ZemvoServicesLog.h"

#include <zemvocore/ZemvoCore.h>

#include <string>

namespace {

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

ZemvoContextRef activeContext()
{
    int32_t status = 0;
    ZemvoSessionRef session = getActiveSession();
    return session ? activeSessionGetActiveContext(session, &status) : nullptr;
}

using SessionTransform = int (*)(ZemvoContextRef, CFDataRef, CFDataRef *);

// The bytes sealed or opened by the active session's server session; empty
// without one or when the core refuses them.
QByteArray throughServerSession(const QByteArray &bytes, SessionTransform transform)
{
    // Empty input never reaches the core, so it gives the same empty result as a missing session.
    ZemvoContextRef context = bytes.isEmpty() ? nullptr : activeContext();
    if (!context)
        return QByteArray();
    CFDataRef in = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.constData()), bytes.size());
    CFDataRef out = nullptr;
    QByteArray result;
    // The output counts only if the transform reports success and also set it. The bytes are
    // copied, so the result stays valid after out is released below.
    if (in && transform(context, in, &out) && out)
        result = QByteArray(reinterpret_cast<const char *>(CFDataGetBytePtr(out)), int(CFDataGetLength(out)));
    if (in)
        CFRelease(in);
    if (out)
        CFRelease(out);
    return result;
}

} // namespace

QByteArray ZemvoSwitchboardCodec::serialize(const SwitchboardMessage &frame, const char *allocationError)
{
    // A frame with no content set could serialize without any error, so it has to be caught before
    // the serializer runs.
    if (frame.content_case() == SwitchboardMessage::CONTENT_NOT_SET) {
        qCInfo(lcServices).noquote() << QString::fromLatin1(allocationError) + QLatin1Char('\n')
                                            + ZemvoLogger::redacted(text(frame.DebugString()));
        return QByteArray();
    }
    std::string bytes;
    // Unset required fields are tested first, since the serializer itself checks them only in
    // debug builds.
    if (!frame.IsInitialized() || !frame.SerializeToString(&bytes)) {
        qCInfo(lcServices).noquote() << QStringLiteral("SWITCHBOARD THREAD: Error - Failed to Serialize Message:\n")
                                            + ZemvoLogger::redacted(text(frame.DebugString()));
        return QByteArray();
    }
    return QByteArray(bytes.data(), int(bytes.size()));
}

QByteArray ZemvoSwitchboardCodec::seal(const QByteArray &plain)
{
    return throughServerSession(plain, &zemvoContextEncServerSessionBytes);
}

QByteArray ZemvoSwitchboardCodec::open(const QByteArray &sealed)
{
    return throughServerSession(sealed, &zemvoContextDecServerSessionBytes);
}

QString ZemvoSwitchboardCodec::correlationId()
{
    ZemvoContextRef context = activeContext();
    CFStringRef id = context ? zemvoContextGetCorrelationID(context) : nullptr;
    if (!id)
        return QString();
    char buffer[256] = {};
    // An id whose UTF-8 form and terminator do not fit the 256 bytes makes the conversion fail;
    // the result is then empty, not a shortened id.
    const bool ok = CFStringGetCString(id, buffer, sizeof buffer, kCFStringEncodingUTF8);
    CFRelease(id);
    return ok ? QString::fromUtf8(buffer) : QString();
}

SwitchboardMessage ZemvoSwitchboardCodec::deviceSyncFrame(const QString &vgroupID, qlonglong lastViewTime,
                                                          qlonglong lastReadTime, int unreadCount)
{
    SwitchboardMessage frame;
    SwitchboardMessage_DeviceSync *sync = frame.mutable_device_sync();
    sync->set_unread_message_count(unreadCount);
    SwitchboardMessage_Vgroup *group = sync->add_vgroup();
    group->set_vgroup_id(vgroupID.toStdString());
    group->set_read_time(quint64(lastViewTime));
    // The microseconds are split into whole seconds and the rest: 1700000000250000 gives secs
    // 1700000000 and micro_secs 250000. The view time goes into read_time undivided.
    group->set_secs(quint64(lastReadTime / 1000000));
    group->set_micro_secs(quint64(lastReadTime % 1000000));
    return frame;
}

// The reports are only read and stay the caller's to delete; their ids are copied into the frame.
// The unread count is set once for the whole frame, not per conversation.
SwitchboardMessage ZemvoSwitchboardCodec::clearedDeviceSyncFrame(const ZemvoDeviceSyncList &reports, int unreadCount)
{
    SwitchboardMessage frame;
    SwitchboardMessage_DeviceSync *sync = frame.mutable_device_sync();
    sync->set_unread_message_count(unreadCount);
    for (const ZemvoDeviceSyncReport *report : reports) {
        SwitchboardMessage_Vgroup *group = sync->add_vgroup();
        group->set_vgroup_id(report->vgroupID.toStdString());
        group->set_read_time(0);
        group->set_secs(0);
        group->set_micro_secs(0);
    }
    return frame;
}

SwitchboardMessage ZemvoSwitchboardCodec::presenceFrame(SwitchboardMessage_Presence_Status status)
{
    SwitchboardMessage frame;
    frame.mutable_presence()->set_status(status);
    return frame;
}
