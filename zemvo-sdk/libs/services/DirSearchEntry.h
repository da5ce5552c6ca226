#pragma once

#include "ZemvoSearchResult.h"

#include <QString>

namespace ZemvoCore {

class ZemvoUser;

// One person found in the directory; key of the result map is `username`.
class DirSearchEntry : public ZemvoSearchResult
{
    Q_OBJECT
public:
    enum { ServerDirectory = 1 };

    DirSearchEntry(int type, int index, const QString &username, const QString &uname, const QString &fullName,
                   bool inNetwork, bool isBot, ZemvoUser *user);
    // A copy for another owner (a query hands its entries on this way).
    explicit DirSearchEntry(const DirSearchEntry &other);

    int type;
    int index;
    QString username;
    QString uname;
    QString fullName;
    bool inNetwork;
    bool isBot;
    ZemvoUser *user; // the matching listed user, or null; not owned
};

} // namespace ZemvoCore
