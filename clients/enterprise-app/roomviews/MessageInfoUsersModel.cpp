/*
 * Turns the upload errors stored in one message's body into user rows. setMessage clears the old
 * rows, finds the conversation and message, parses the body if needed and walks the error entries,
 * mapping each code to a row status. It then sorts the rows, counts the status groups and
 * announces that count before appending rows.
 */
#include "MessageInfoUsersModel.h"

#include "UserItem.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoDirectory.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageBody.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "MessageBody.pb.h"

#include <algorithm>

namespace {

using Code = MessageBody_UploadError;

// Codes without a case of their own, including USER_VALIDATION_ERROR, become VERIFICATION.
int statusFor(int code)
{
    switch (code) {
    case Code::USER_NOT_ACTIVE: return UserItem::NOT_ACTIVE;
    case Code::USER_NO_ACTIVE_DEVICES: return UserItem::NO_ACTIVE_DEVICES;
    case Code::USER_SUSPENDED: return UserItem::SUSPENDED;
    case Code::NETWORK_FEDERATION_FAILED: return UserItem::NETWORK_FEDERATION_FAILED;
    default: return UserItem::VERIFICATION;
    }
}

// Members a room state removed: their failed validation is no delivery error.
QStringList removedMembers(const MessageBody &body)
{
    QStringList removed;
    if (body.has_control() && body.control().has_update()) {
        for (const std::string &hash : body.control().update().deletedmembers())
            removed << QString::fromStdString(hash);
    }
    return removed;
}

// The status leads the key, so equal statuses end up adjacent, which the section count relies on.
// Status 2 and name "ann" give "2 ann".
QString sortKey(const UserItem *item)
{
    return QString::number(item->errorStatus) + QLatin1Char(' ') + item->getUserName();
}

} // namespace

MessageInfoUsersModel::MessageInfoUsersModel(QObject *parent)
    : UserListModel(parent)
{
}

void MessageInfoUsersModel::setMessage(QString vgroupID, QString msgID)
{
    removeAll();
    // The count is announced, so that a shown list's sections follow it.
    m_noSections = 0;
    emit item_changed();
    ZemvoCore::ZemvoConvo *convo = msgID.isEmpty() ? nullptr : ZemvoCore::getConvoWithVGroupID(vgroupID);
    ZemvoCore::ZemvoMessage *message = convo ? convo->getMessageWithMsgID(msgID) : nullptr;
    if (!message || message->uploadErrorUsers.isEmpty())
        return;
    ZemvoCore::ZemvoMessageBody::parseIfEmpty(*message, "MESSAGE INFO: Error - Protocol Buffer Parsing Error.");
    const MessageBody &body = message->getBody();
    const QStringList removed = removedMembers(body);
    QList<UserItem *> rows;
    for (const MessageBody_UploadError &error : body.uploaderrors()) {
        if (error.errorcode() != Code::USER_VALIDATION_ERROR)
            continue;
        for (const MessageBody_UploadError_User &listed : error.users()) {
            const QString hash = QString::fromStdString(listed.idhash());
            // Both conditions must hold: a removed member listed as suspended still gets a row.
            if (listed.errorcode() == Code::USER_VALIDATION_ERROR && removed.contains(hash))
                continue;
            // A hash without a known user is skipped, as a row needs a user.
            ZemvoCore::ZemvoUser *user = ZemvoCore::findUserWithServerIDHash(hash);
            if (!user)
                continue;
            auto *row = new UserItem(user);
            row->moderatorOfCurrentRoom = convo->isModerator(user->getUserID());
            emit row->itemChanged();
            row->participantOfCurrentRoom = true;
            emit row->itemChanged();
            row->errorStatus = statusFor(listed.errorcode());
            rows << row;
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const UserItem *a, const UserItem *b) { return sortKey(a) < sortKey(b); });
    // A section starts at the first row and wherever the status differs from the row before:
    // statuses 1, 1, 3 give two sections.
    for (int i = 0; i < rows.size(); ++i) {
        if (i == 0 || rows.at(i)->errorStatus != rows.at(i - 1)->errorStatus)
            ++m_noSections;
    }
    emit item_changed();
    for (UserItem *row : qAsConst(rows))
        appendItem(row);
}
