#pragma once

#include "UserListModel.h"

// The recipients one message did not reach because of something about them
// (not active, no active devices, suspended, federation failed, or their
// validation failed), as user rows sorted by that problem and then by user
// ID: the message information's delivery-error list, one section per
// problem ("errorStatus").
class MessageInfoUsersModel : public UserListModel
{
    Q_OBJECT
    Q_PROPERTY(int noSections READ noSections NOTIFY item_changed)

public:
    explicit MessageInfoUsersModel(QObject *parent = nullptr);

    int noSections() const { return m_noSections; }

    // The rows of that message; empty for an unknown one or one without
    // delivery errors.
    Q_INVOKABLE void setMessage(QString vgroupID, QString msgID);

signals:
    void item_changed();

private:
    int m_noSections = 0;
};
