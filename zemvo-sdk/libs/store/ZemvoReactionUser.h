#pragma once

#include <QObject>
#include <QString>

namespace ZemvoCore {

class ZemvoUser;

// One voter of a reaction; the user row is not owned.
class ZemvoReactionUser : public QObject
{
    Q_OBJECT
public:
    explicit ZemvoReactionUser(ZemvoUser *user, QObject *parent = nullptr);

    ZemvoUser *user() const { return m_user; }

    // "0" for the signed-in user, then "5" and the upper-cased name for
    // names that begin with a letter A to Z, "6" and the name for the rest,
    // so the signed-in user comes first and names before the rest.
    QString userSortKey() const;

private:
    ZemvoUser *m_user;
};

} // namespace ZemvoCore

Q_DECLARE_METATYPE(ZemvoCore::ZemvoReactionUser *)
