#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

namespace ZemvoCore {
class DirSearchEntry;
class ZemvoUser;
} // namespace ZemvoCore

// One person in a list of people: a user the store knows, a person found
// only in the server directory (a "server contact"), or a plain row a list
// makes for itself. The values derived from the user are read on demand;
// the flags below belong to the row.
class UserItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userName READ getUserName NOTIFY itemChanged)
    Q_PROPERTY(QString lastName READ lastName NOTIFY itemChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY itemChanged)
    Q_PROPERTY(QString middleName READ middleName NOTIFY itemChanged)
    Q_PROPERTY(QString fullName READ fullName NOTIFY itemChanged)
    Q_PROPERTY(QString customName READ customName NOTIFY itemChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY itemChanged)
    Q_PROPERTY(QString hashKey READ hashKey NOTIFY itemChanged)
    Q_PROPERTY(QString userIdHash READ userIdHash NOTIFY itemChanged)
    Q_PROPERTY(int securityLevelId READ securityLevelId NOTIFY itemChanged)
    Q_PROPERTY(bool verified READ verified NOTIFY itemChanged)
    Q_PROPERTY(QString profilePic READ profilePic NOTIFY itemChanged)
    Q_PROPERTY(bool isValid READ isValid NOTIFY itemChanged)
    Q_PROPERTY(bool participantOfCurrentRoom MEMBER participantOfCurrentRoom NOTIFY itemChanged)
    Q_PROPERTY(bool moderatorOfCurrentRoom MEMBER moderatorOfCurrentRoom NOTIFY itemChanged)
    Q_PROPERTY(bool inNetwork READ inNetwork NOTIFY itemChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite WRITE setIsFavorite NOTIFY itemChanged)
    Q_PROPERTY(bool isBlocked READ isBlocked WRITE setIsBlocked NOTIFY itemChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY itemChanged)
    Q_PROPERTY(bool isRecent READ isRecent NOTIFY itemChanged)
    Q_PROPERTY(bool isSearchResult MEMBER isSearchResult NOTIFY itemChanged)
    Q_PROPERTY(bool isServerContact READ isServerContact NOTIFY itemChanged)
    Q_PROPERTY(bool isBot READ isBot NOTIFY itemChanged)
    Q_PROPERTY(bool isFirstNonBot MEMBER isFirstNonBot NOTIFY itemChanged)
    Q_PROPERTY(bool isInactive READ isInactive NOTIFY itemChanged)
    Q_PROPERTY(qlonglong timeIdle READ timeIdle NOTIFY itemChanged)
    Q_PROPERTY(ErrorStatus errorStatus READ getErrorStatus NOTIFY itemChanged)
    Q_PROPERTY(bool locationShareActive READ locationShareActive NOTIFY itemChanged)
    Q_PROPERTY(double locationShareLatitude READ locationShareLatitude NOTIFY itemChanged)
    Q_PROPERTY(double locationShareLongitude READ locationShareLongitude NOTIFY itemChanged)
    Q_PROPERTY(QDateTime locationShareExpiration READ locationShareExpiration NOTIFY itemChanged)
    Q_PROPERTY(QDateTime locationShareEditTime READ locationShareEditTime NOTIFY itemChanged)
    Q_PROPERTY(QString locationShareMsgID READ locationShareMsgID NOTIFY itemChanged)
    Q_PROPERTY(bool selected MEMBER selected NOTIFY itemChanged)
public:
    enum ErrorStatus {
        NONE = 0,
        NOT_ACTIVE = 1,
        VERIFICATION = 2,
        NO_ACTIVE_DEVICES = 3,
        SUSPENDED = 4,
        NETWORK_FEDERATION_FAILED = 5,
    };
    Q_ENUM(ErrorStatus)

    UserItem(QString userName, QString nameText);
    explicit UserItem(ZemvoCore::ZemvoUser *user);
    ~UserItem() override;

    bool isFirstNonBot = false;
    QString userName;
    QString nameText;
    ZemvoCore::ZemvoUser *user = nullptr;
    ZemvoCore::DirSearchEntry *searchEntry = nullptr;
    bool isSelf = false;
    bool participantOfCurrentRoom = false;
    bool moderatorOfCurrentRoom = false;
    bool isSearchResult = false;
    int searchRank = -1;
    bool selected = false;
    // 0 not hit by the current search batch, 1 hit (or turned from a
    // directory row into a user row), 2 made from a directory entry.
    int searchHit = 0;
    int errorStatus = NONE;

    // A person found only in the server directory.
    bool isServerContactRow() const { return !user && searchEntry; }

    QString getUserName() const { return userName; }
    QString firstName() const;
    QString middleName() const;
    QString lastName() const;
    QString fullName() const;
    QString customName() const;
    QString displayName() const;
    QString hashKey() const;
    QString userIdHash() const;
    int securityLevelId() const;
    bool verified() const;
    // Loads the picture into the screens' image store first.
    QString profilePic() const;
    // The picture's address without loading it; a new one on every read,
    // so that an image view reloads.
    QString profilePicUrl() const;
    bool isValid() const { return !hashKey().isNull(); }
    bool inNetwork() const;
    bool isFavorite() const;
    bool isBlocked() const;
    bool isNew() const;
    bool isRecent() const;
    bool isServerContact() const { return isServerContactRow(); }
    bool isBot() const;
    bool isInactive() const;
    qlonglong timeIdle() const;
    ErrorStatus getErrorStatus() const { return ErrorStatus(errorStatus); }
    bool locationShareActive() const;
    double locationShareLatitude() const;
    double locationShareLongitude() const;
    QDateTime locationShareExpiration() const;
    QDateTime locationShareEditTime() const;
    QString locationShareMsgID() const;
    QString mentionName() const;
    qint64 timeLastMsgRecv() const;
    QString section(bool selfUserFirst) const;

    QString sortKey(QString searchText, bool selfUserFirst) const;
    // 1 and up for a query that starts a name (1 first or custom name, 2
    // last name, 3 user name, 4 a dotted piece of it, 5 its domain), else 0.
    // The names are lower-cased here; the query is expected lower-cased.
    static int matchRank(const QString &query, const QString &firstName, const QString &lastName,
                         const QString &userName, const QString &customName);

signals:
    void itemChanged();

public slots:
    void setIsFavorite(bool flag);
    void setIsBlocked(bool flag);

private:
    QString sortName() const;
};
