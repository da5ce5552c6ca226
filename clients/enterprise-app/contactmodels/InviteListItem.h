#pragma once

#include <QString>

// One person who could be invited to the service.
struct InviteListItem
{
    QString email;
    QString firstName;
    QString lastName;
    QString cellphone;
    QString displayName;
};
