#include "ZemvoSwitchboardDownloads.h"

#include "ZemvoAccount.h"
#include "ZemvoInbox.h"
#include "ZemvoLogger.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoTaskService.h"
#include "ZemvoUserDirectory.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {
const QString kPrefix = QStringLiteral("SWITCHBOARD THREAD: ");

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}
}

// The server delivers again, after this logon, everything past the number
// it was sent; a held copy of such a message would be committed twice. The
// held ones at or below the account's number do not come again and stay.
void ZemvoSwitchboardDownloads::loggedIn(qint64 accountMsn)
{
    m_sync.loggedIn(accountMsn);
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(),
                                [accountMsn](const SwitchboardMessage_DownloadMessage &download) {
                                    return download.seq_number() > accountMsn;
                                }),
                 m_held.end());
}

bool ZemvoSwitchboardDownloads::checkServerMsn(qint64 msn)
{
    if (m_sync.atStart()) {
        m_commitContext = CommitLoginStarted;
        // The backups wait until the sync ends (the commit worker ends
        // the holds).
        if (ZemvoTaskService *tasks = ZemvoTaskService::instance()) {
            tasks->holdConvoBackup(true);
            tasks->holdContactBackup(true);
        }
    }
    if (m_commitContext == CommitLoginStarted)
        m_sync.countDownload();
    if (m_sync.takeServerMsn(msn))
        return true;
    qCCritical(lcServices).noquote() << QStringLiteral("SWITCHBOARD VALIDATION: received duplicate message ignored, MSN = ")
                                            + QString::number(msn) + QStringLiteral(", Last Server MSN  = ")
                                            + QString::number(m_sync.lastServerMsn());
    return false;
}

bool ZemvoSwitchboardDownloads::receive(const SwitchboardMessage_DownloadMessage &download, ZemvoCore::ZemvoAccount *row)
{
    if (!checkServerMsn(download.seq_number()))
        return false;
    // A time the row cannot hold (negative, or seconds whose microseconds
    // overflow 64 bits) is refused, never narrowed into another time, and
    // the message is dropped for good.
    if (!valuesFitTheRow(download)) {
        qCCritical(lcServices).noquote() << kPrefix + QStringLiteral("Download dropped, time or type out of range, MSN = ")
                                                + QString::number(download.seq_number());
        if (row)
            row->serverMsnPosition().settle(download.seq_number());
        return false;
    }
    // Outstanding until the commit worker has stored or dropped it, held
    // here for its sender or not: the account's number stays below it.
    if (row)
        row->serverMsnPosition().markOutstanding(download.seq_number());
    m_held.append(download);
    return true;
}

// Messages whose sender could not be created yet are tried again with each
// later download and at the end of each sync.
QList<SwitchboardMessage_DownloadMessage> ZemvoSwitchboardDownloads::takeHeld()
{
    return std::exchange(m_held, {});
}

bool ZemvoSwitchboardDownloads::valuesFitTheRow(const SwitchboardMessage_DownloadMessage &download)
{
    // Seconds whose microseconds still fit 64 bits (the conversation orders
    // by them).
    constexpr qint64 most = std::numeric_limits<qint64>::max() / 1000000 - 1;
    const qint64 seconds = download.timestamp(), read = download.read_timestamp(), usec = download.micro_secs();
    const qint64 type = download.message_type();
    return seconds >= 0 && seconds <= most && read >= 0 && read <= most && usec >= 0 && usec <= 999999
           && type >= 0 && type <= std::numeric_limits<int>::max();
}

ZemvoCore::ZemvoInbox *ZemvoSwitchboardDownloads::makeInbox(const SwitchboardMessage_DownloadMessage &download)
{
    const QString fromUser = text(download.from_uname());
    const QString userAlias = ZemvoSessionSeal::localUserHash(fromUser);
    const QString appAlias = ZemvoSessionSeal::localAppHash(text(download.from_appid()));
    bool created = false;
    ZemvoCore::ZemvoUser *sender = ZemvoCore::getOrCreateSender(fromUser, &created);
    if (!sender || userAlias.isEmpty() || appAlias.isEmpty()) {
        qCCritical(lcServices).noquote()
            << kPrefix + QStringLiteral("Create new user failed. Message held for retry")
                   + QStringLiteral("\n\tServer MSN        : ") + QString::number(download.seq_number())
                   + QStringLiteral("\n\tServer UserID Hash: ") + ZemvoLogger::redacted(fromUser)
                   + QStringLiteral("\n\tServer AppID  Hash: ") + ZemvoLogger::redacted(text(download.from_appid()))
                   + QStringLiteral("\n\tServer MsgID      : ") + text(download.message_id())
                   + QStringLiteral("\n\tMessage Type      : ") + QString::number(download.message_type())
                   + QStringLiteral("\n\tMessage Time      : ") + QString::number(download.timestamp())
                   + QStringLiteral("\n\tVgroupID          : ") + text(download.vgroup_id());
        m_held.append(download);
        return nullptr;
    }
    // The values fit (valuesFitTheRow); the type is checked by its class.
    auto *inbox = new ZemvoCore::ZemvoInbox(1, true, text(download.message_id()), text(download.vgroup_id()),
                                            int(download.message_type()), download.read_timestamp(),
                                            download.timestamp(), int(download.micro_secs()), appAlias,
                                            userAlias, download.seq_number(), sender);
    inbox->encryptedPayload = QByteArray::fromStdString(download.message_body());
    inbox->senderIsNew = created ? 1 : 0;
    inbox->flowControlSeq = m_sync.flowControlSeq();
    return inbox;
}

// The caller hands the sync's end (CommitLoginComplete) to the commit
// worker; a download after it is a live message.
void ZemvoSwitchboardDownloads::endSync()
{
    qCInfo(lcServices).noquote() << QStringLiteral("SWITCHBOARD SYNC END: Completed, ")
                                        + QString::number(m_sync.downloads())
                                        + QStringLiteral(" messages downloaded.");
    m_commitContext = CommitLive;
    m_sync.finish();
}

void ZemvoSwitchboardDownloads::checkMockDownload(const SwitchboardMessage_DownloadMessage &d)
{
    if (!checkServerMsn(d.seq_number()))
        return;
    const char *failure = nullptr;
    if (d.timestamp() <= 0)
        failure = "SWITCHBOARD VALIDATION: Invalid TIMESTAMP";
    else if (d.micro_secs() > 999999)
        failure = "SWITCHBOARD VALIDATION: Invalid TIMESTAMP-USECS";
    else if (d.read_timestamp() < 0)
        failure = "SWITCHBOARD VALIDATION: Invalid READTIME";
    else if (d.message_type() < 0 || d.message_type() > std::numeric_limits<int>::max()
             || ZemvoCore::getMsgClass(int(d.message_type())) == 8)
        failure = "SWITCHBOARD VALIDATION: Invalid MSGTYPE";
    else if (d.from_uname().empty())
        failure = "SWITCHBOARD VALIDATION: Invalid USERID-HASH";
    else if (d.from_appid().empty())
        failure = "SWITCHBOARD VALIDATION: Invalid APPID-HASH";
    else if (d.message_id().empty())
        failure = "SWITCHBOARD VALIDATION: Invalid MSGID";
    else if (d.vgroup_id().empty())
        failure = "SWITCHBOARD VALIDATION: Invalid VGROUPID";
    if (failure)
        qCWarning(lcServices, "%s", failure);
}

void ZemvoSwitchboardDownloads::endMockSync(ZemvoCore::ZemvoAccount *row)
{
    qCInfo(lcServices).noquote() << (m_sync.downloads() > 0
                                         ? QStringLiteral("SWITCHBOARD SYNC END: Completed, ")
                                               + QString::number(m_sync.downloads())
                                               + QStringLiteral(" messages downloaded.")
                                         : QStringLiteral("SWITCHBOARD SYNC END: Completed. No messages downloaded."));
    m_commitContext = CommitLoginComplete;
    m_sync.finish();
    // Mock downloads are only checked, never stored: all is handled here.
    if (row)
        row->serverMsnPosition().settle(m_sync.lastServerMsn());
}
