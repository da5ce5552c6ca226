/*
 * Presents one person to the people lists, backed by a user, a directory search entry or just
 * fixed texts. Most getters read the user afresh on each call and return an empty or neutral value
 * without one. section() gives the heading, while sortKey() packs group, network and match quality
 * into one string, so a plain text comparison orders the rows.
 */
#include "UserItem.h"

#include "UserImageStore.h"

#include "DirSearchEntry.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoWallClock.h"

#include <QRandomGenerator>

using ZemvoCore::ZemvoUser;

namespace {
// Only plain A to Z counts, so callers upper-case the name first; "Émile" or "4You" has no leading
// letter here.
bool hasLeadingLetter(const QString &name)
{
    return !name.isEmpty() && name.at(0) >= QLatin1Char('A') && name.at(0) <= QLatin1Char('Z');
}

bool anyStartsWith(const QStringList &words, const QString &query)
{
    for (const QString &word : words) {
        if (word.startsWith(query))
            return true;
    }
    return false;
}
} // namespace

UserItem::UserItem(QString name, QString text)
    : userName(std::move(name))
    , nameText(std::move(text))
{
}

UserItem::UserItem(ZemvoUser *wrapped)
    : user(wrapped)
{
    // A null user is allowed. Whether it is the signed-in user is decided once, here.
    if (user) {
        userName = user->getUserID();
        isSelf = user == ZemvoCore::getSelfUser();
    }
}

UserItem::~UserItem()
{
    // The item owns its search entry but not its user.
    if (searchEntry)
        searchEntry->deleteLater();
}

QString UserItem::firstName() const { return user ? user->firstName.trimmed() : QString(""); }
QString UserItem::middleName() const { return user ? user->middleName.trimmed() : QString(""); }
QString UserItem::lastName() const { return user ? user->lastName.trimmed() : QString(""); }
QString UserItem::fullName() const { return user ? user->getFullName() : nameText; }
QString UserItem::customName() const { return user ? user->userCustomName : nameText; }
QString UserItem::displayName() const { return user ? user->getDisplayName(true) : nameText; }

QString UserItem::hashKey() const
{
    // A user's server hash comes first; a directory result without a user is identified by its
    // uname.
    if (user)
        return user->getServerIDHash();
    if (searchEntry)
        return searchEntry->uname;
    return QString("");
}

QString UserItem::userIdHash() const { return user ? user->userIDHash : QString(""); }
int UserItem::securityLevelId() const { return user ? user->securityLevelId : 0; }

bool UserItem::verified() const
{
    // The signed-in user is not reported as verified, whatever state is stored.
    return user && !isSelf && user->Verified == ZemvoUser::StateVerified;
}

QString UserItem::profilePicUrl() const
{
    const QString key = user ? user->getProfileCacheKey() : QString();
    if (key.isEmpty())
        return QString("");
    // A random character from 0 to 255 follows the "?", so the address usually differs from the
    // last one and QML does not show a picture cached under the old address.
    const QChar nonce(ushort(QRandomGenerator::global()->generate() & 0xff));
    return QStringLiteral("image://imageserver/") + key + QLatin1Char('?') + nonce;
}

QString UserItem::profilePic() const
{
    if (!user)
        return QString("");
    const QString key = user->getProfileCacheKey();
    // The picture must be in the store before the address is handed out. An empty key skips this
    // step, and profilePicUrl() then returns an empty string.
    if (!key.isEmpty() && !UserImageStore::ensure(key, user))
        return QString("");
    return profilePicUrl();
}

bool UserItem::inNetwork() const
{
    if (user) {
        // A user with no network ID, or one flagged inactive, counts as inside the network and
        // needs no comparison with the signed-in user.
        if (user->networkId.isEmpty() || user->isInactiveFlag)
            return true;
        ZemvoUser *self = ZemvoCore::getSelfUser();
        return self && user->networkId == self->networkId;
    }
    return searchEntry && searchEntry->inNetwork;
}

bool UserItem::isFavorite() const { return user && user->isStarred; }
bool UserItem::isBlocked() const { return user && user->isBlocked; }
bool UserItem::isNew() const { return user && user->isRecentWithinDay(); }
bool UserItem::isRecent() const { return user && user->isRecentWithinWeek(); }
bool UserItem::isBot() const { return user && user->isBot; }
bool UserItem::isInactive() const { return user && user->isInactive(); }
qlonglong UserItem::timeIdle() const { return user ? user->getIdleTime() : 0; }
qint64 UserItem::timeLastMsgRecv() const { return user ? user->timeLastActive : 0; }

bool UserItem::locationShareActive() const
{
    // The comparison is inclusive: a share still counts as active in the very second it expires.
    return user && user->getLocationShareExpiration() >= ZemvoWallClock::seconds();
}

double UserItem::locationShareLatitude() const { return user ? user->getLocationShareLatitude() : 0; }
double UserItem::locationShareLongitude() const { return user ? user->getLocationShareLongitude() : 0; }

QDateTime UserItem::locationShareExpiration() const
{
    return user ? QDateTime::fromSecsSinceEpoch(user->getLocationShareExpiration()) : QDateTime();
}

QDateTime UserItem::locationShareEditTime() const
{
    // The edit time is divided by 1000 to get milliseconds: 5000000 becomes 5000, five seconds
    // after the epoch.
    return user ? QDateTime::fromMSecsSinceEpoch(qint64(user->getLocationShareEditTime() / 1000)) : QDateTime();
}

QString UserItem::locationShareMsgID() const { return user ? user->getLocationShareMsgID() : QString(""); }

QString UserItem::mentionName() const
{
    // Inner spaces go too: "Mary Ann" and "Lee" give "MaryAnnLee".
    return user ? QString(user->firstName + user->lastName).remove(QLatin1Char(' ')) : QString("");
}

QString UserItem::section(bool selfUserFirst) const
{
    // The order decides for people in several groups: a favorite bot is listed under Favorites.
    if (isFavorite())
        return tr("Favorites");
    if (isBot())
        return tr("Bots");
    if (isSelf && selfUserFirst)
        return QString("");
    // Empty parts drop out, so with no first name and last name "Lee" the heading is "L".
    const QString key = (firstName() + lastName() + userName.trimmed()).toUpper();
    if (hasLeadingLetter(key))
        return key.left(1);
    return tr("Other");
}

QString UserItem::sortName() const
{
    const QString id = userName.trimmed();
    QString name;
    if (!user->userCustomName.isEmpty())
        name = user->userCustomName.trimmed() + id;
    else if (!user->getFullName().isEmpty())
        name = user->getFullName().trimmed() + id;
    else
        name = id;
    return name.toUpper();
}

QString UserItem::sortKey(QString searchText, bool selfUserFirst) const
{
    if ((!user && !searchEntry) || (isSelf && selfUserFirst))
        return QStringLiteral("0");
    // Zero padding to ten digits makes text order match number order: rank 42 gives "80000000042".
    if (!user)
        return QStringLiteral("8") + QStringLiteral("%1").arg(searchRank, 10, 10, QLatin1Char('0'));
    const QString name = sortName();
    const bool letter = hasLeadingLetter(name);
    if (user->isStarred && searchText.isEmpty())
        return (letter ? QStringLiteral("1") : QStringLiteral("2")) + name;
    if (user->isBot && searchText.isEmpty())
        return (letter ? QStringLiteral("3") : QStringLiteral("4")) + name;
    if (searchText.isEmpty())
        return name;
    int rank = matchRank(searchText, firstName(), lastName(), userName, user->userCustomName);
    // A search result that matches none of the known names ranks 9, behind the real matches, which
    // rank 1 to 5.
    if (rank == 0 && isSearchResult)
        rank = 9;
    // Leading letter weighs most, then network, then match rank, then name: an in-network
    // first-name match for Ann starts with "5a1ANN".
    return (letter ? QStringLiteral("5") : QStringLiteral("6")) + (inNetwork() ? QStringLiteral("a") : QStringLiteral("b"))
           + QString::number(rank) + name;
}

// A lower rank is a better match and 0 means none. The names are lower-cased here but the query is
// not, so it must arrive in lower case.
int UserItem::matchRank(const QString &query, const QString &firstName, const QString &lastName,
                        const QString &userName, const QString &customName)
{
    if (query.isEmpty())
        return 1;
    QString local = userName.toLower();
    QString domain;
    if (local.contains(QLatin1Char('@'))) {
        const QStringList parts = local.split(QLatin1Char('@'), Qt::SkipEmptyParts);
        // Only an ID with exactly two non-empty parts is split; "a@b@c" stays whole and has no
        // domain.
        if (parts.size() == 2) {
            local = parts.at(0);
            domain = parts.at(1);
        }
    }
    if (!customName.isEmpty() && anyStartsWith(customName.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts), query))
        return 1;
    if (firstName.toLower().startsWith(query))
        return 1;
    if (lastName.toLower().startsWith(query))
        return 2;
    if (local.startsWith(query))
        return 3;
    if (!domain.isEmpty() && domain.startsWith(query))
        return 5;
    if (anyStartsWith(local.split(QLatin1Char('.'), Qt::SkipEmptyParts), query))
        return 4;
    return 0;
}

void UserItem::setIsFavorite(bool flag)
{
    if (user)
        user->setStarred(flag);
}

void UserItem::setIsBlocked(bool flag)
{
    if (user)
        user->setBlocked(flag);
}

