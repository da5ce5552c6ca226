/*
 * Writes, reads and words key-verification messages. The kind is encoded only in which fields are
 * set and to what, so fillBody and kindOf must mirror each other: a change in one needs the
 * matching change in the other. write fills a message from the info, read recovers the info, and
 * displayLine picks the wording by who sent it.
 */
#include "ZemvoKeyVerifyContent.h"

#include "ZemvoProtoLog.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    // translate returns the text itself when it finds no translation for this context, so the
    // English doubles as the fallback.
    return QCoreApplication::translate("ZemvoKeyVerificationMessage", text);
}

QString ownLine(const ZemvoKeyVerifyInfo &info, const QString &peerName)
{
    switch (info.kind) {
    case ZemvoKeyVerifyInfo::Request: return tr("You sent an identity verification request");
    case ZemvoKeyVerifyInfo::Acceptance: return tr("You accepted an identity verification request");
    case ZemvoKeyVerifyInfo::MarkVerified: return tr("You marked %1 as verified").arg(peerName);
    case ZemvoKeyVerifyInfo::Decline: return tr("You declined an identity verification request");
    case ZemvoKeyVerifyInfo::ManualMark:
        // Both names go in with one arg call: chained calls would also replace a place marker such
        // as %2 inside the name.
        return info.manuallyUnverified
                   ? tr("You marked %1 as not verified").arg(peerName)
                   : tr("You've approved %1 without verifying %2's security code").arg(peerName, peerName);
    default: return QString();
    }
}

QString receivedLine(const ZemvoKeyVerifyInfo &info, const QString &senderName)
{
    switch (info.kind) {
    case ZemvoKeyVerifyInfo::Request: return tr("Identity verification request received from %1").arg(senderName);
    case ZemvoKeyVerifyInfo::Acceptance: return tr("%1 has approved your verification video").arg(senderName);
    case ZemvoKeyVerifyInfo::Decline: return tr("%1 has declined your verification video").arg(senderName);
    default: return QString();
    }
}

bool fillBody(MessageBody_KeyVerify *verify, const ZemvoKeyVerifyInfo &info)
{
    switch (info.kind) {
    case ZemvoKeyVerifyInfo::Request:
    case ZemvoKeyVerifyInfo::Acceptance:
        if (info.key.isEmpty() || info.videoHash.isEmpty()) {
            qCWarning(zemvoProtoLog) << "Key Verification cannot get Info Key or Hash!";
            return false;
        }
        verify->set_key(info.key.toStdString());
        verify->set_videohash(info.videoHash.toStdString());
        // kindOf reads reply true without accept as a Request, and accept true beside it as an
        // Acceptance. A Request must therefore leave accept unset: an explicit false would read as
        // a Decline.
        verify->set_reply(true);
        if (info.kind == ZemvoKeyVerifyInfo::Acceptance) {
            verify->set_accept(true);
            if (!info.verifiedKey.isEmpty())
                verify->set_verifiedkey(info.verifiedKey.toStdString());
        }
        return true;
    case ZemvoKeyVerifyInfo::MarkVerified:
        verify->set_reply(false);
        verify->set_accept(true);
        if (!info.verifiedKey.isEmpty())
            verify->set_verifiedkey(info.verifiedKey.toStdString());
        return true;
    case ZemvoKeyVerifyInfo::Decline:
        verify->set_reply(false);
        verify->set_accept(false);
        return true;
    case ZemvoKeyVerifyInfo::ManualMark:
        // Set even when empty, since kindOf asks only for the presence of verifiedkey and
        // postponedidhash. reply and accept stay unset, so none of the earlier tests in kindOf
        // matches.
        verify->set_verifiedkey(info.verifiedKey.toStdString());
        verify->set_postponedidhash(info.postponedIDHash.toStdString());
        verify->set_manuallyunverified(info.manuallyUnverified);
        return true;
    default:
        return false;
    }
}

int kindOf(const MessageBody_KeyVerify &v)
{
    // First match wins.
    if (v.has_reply() && v.reply() && !v.has_accept() && v.has_key())
        return ZemvoKeyVerifyInfo::Request;
    // With reply and accept true but no key, the message falls through and ends as None unless the
    // manual-mark fields are there.
    if (v.has_reply() && v.reply() && v.has_accept() && v.accept() && v.has_key())
        return ZemvoKeyVerifyInfo::Acceptance;
    if (v.has_reply() && !v.reply() && v.has_accept() && v.accept())
        return ZemvoKeyVerifyInfo::MarkVerified;
    // reply is not asked for, so accept false alone makes a Decline, even beside the manual-mark
    // fields.
    if (v.has_accept() && !v.accept())
        return ZemvoKeyVerifyInfo::Decline;
    if (v.has_postponedidhash() && v.has_verifiedkey())
        return ZemvoKeyVerifyInfo::ManualMark;
    return ZemvoKeyVerifyInfo::None;
}

} // namespace

bool ZemvoKeyVerifyContent::write(MessageBody &body, const QString &senderUserId, const QString &peerUserId,
                                  const ZemvoKeyVerifyInfo &info)
{
    const bool selfOnly = info.kind == ZemvoKeyVerifyInfo::MarkVerified || info.kind == ZemvoKeyVerifyInfo::ManualMark;
    if (selfOnly && peerUserId.isEmpty())
        return false;
    // Filled aside, so that a refused info leaves the body untouched.
    MessageBody_KeyVerify verify;
    if (!fillBody(&verify, info))
        return false;
    body.set_senderusername(senderUserId.toStdString());
    // A reused body would otherwise add the peer to its old targets. Without a peer the list stays
    // empty.
    body.clear_targetusers();
    if (!peerUserId.isEmpty())
        body.add_targetusers(peerUserId.toStdString());
    // Replaces any key verification the body held before; the old content goes away with the local
    // message.
    body.mutable_keyverify()->Swap(&verify);
    return true;
}

ZemvoKeyVerifyInfo ZemvoKeyVerifyContent::read(const MessageBody &body)
{
    ZemvoKeyVerifyInfo info;
    if (!body.has_keyverify()) {
        qCWarning(zemvoProtoLog) << "KEY VERIFICATION MESSAGE: Error - Protocol Buffer Unknown Message Type.";
        return info;
    }
    const MessageBody_KeyVerify &v = body.keyverify();
    // The other fields are copied even when this gives None, so callers must go by kind before
    // using them.
    info.kind = kindOf(v);
    info.key = QByteArray::fromStdString(v.key());
    info.videoHash = QString::fromStdString(v.videohash());
    info.verifiedKey = QByteArray::fromStdString(v.verifiedkey());
    info.postponedIDHash = QString::fromStdString(v.postponedidhash());
    info.manuallyUnverified = v.manuallyunverified(); // declared default true when absent
    return info;
}

QString ZemvoKeyVerifyContent::displayLine(const ZemvoKeyVerifyInfo &info, bool fromSelf, const QString &senderName,
                                           const QString &peerName)
{
    // peerName matters just for own lines and senderName just for received ones.
    return fromSelf ? ownLine(info, peerName) : receivedLine(info, senderName);
}
