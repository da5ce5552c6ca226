#pragma once

#include "ConvoMembersModel.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoUser;
} // namespace ZemvoCore
class ZemvoRequestContext;

// The editable member list of a room, group or direct message being created
// or edited. It records what the user changes (members added and removed,
// moderators promoted) and hands the changes back as comma-separated server
// ID hashes; it never talks to the server about membership itself.
class ConvoMembersEditHelperModel : public ConvoMembersModel
{
    Q_OBJECT
    Q_PROPERTY(int moderatorCount READ moderatorCount NOTIFY moderatorCountChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY memberCountChanged)
public:
    enum AddMemberFailure { NoError = 0, ExceedsMaxMembers = 1, VerificationError = 2, FederatedCallProxy = 3 };
    Q_ENUM(AddMemberFailure)

    // What addMemberByName answers when no known user has that name.
    static constexpr int kUserNotFound = -1;

    explicit ConvoMembersEditHelperModel(QObject *parent = nullptr);

    // Queues the contact creation of a user not known here; false when it
    // could not be queued. The runtime's request queue unless a test sets
    // its own.
    using RequestQueue = std::function<bool(ZemvoRequestContext *)>;
    static void setRequestQueue(RequestQueue queue);

    int moderatorCount() const { return m_moderatorCount; }
    int memberCount() const { return m_memberCount; }

    Q_INVOKABLE AddMemberFailure addMember(QString username, QString hash, bool isServerContact, bool isRoom,
                                           bool ignoreMaxMember, bool invitingToCall);
    // A person the user typed by user ID or name: the known user of that
    // name is added as addMember adds it; kUserNotFound when there is none.
    Q_INVOKABLE int addMemberByName(QString text, bool isRoom);
    Q_INVOKABLE QVariant getUserNames();
    Q_INVOKABLE QVariant getUserHashs();
    Q_INVOKABLE QVariant getModeratorHashes();
    Q_INVOKABLE QVariant getGroupModHashes();
    Q_INVOKABLE QVariant getAddedUserHashs();
    Q_INVOKABLE QVariant getRemovedUserHashs();
    Q_INVOKABLE bool contains(QString hash) const;
    Q_INVOKABLE bool addedMembersContains(QString hash) const { return m_added.contains(hash); }
    Q_INVOKABLE bool removedMembersContains(QString hash) const { return m_removed.contains(hash); }
    Q_INVOKABLE void merge(ConvoMembersEditHelperModel *source);
    Q_INVOKABLE bool setModeratorOfRoom(QString hash, bool moderator);
    Q_INVOKABLE void removeSelectedMembers();
    Q_INVOKABLE void saveComplete();
    Q_INVOKABLE void selectModerators();

    // The moderators promoted in this edit and not set back.
    bool addedModeratorsContains(const QString &hash) const { return m_addedModerators.contains(hash); }

public slots:
    void setConvo(QString vgroupID) override;
    void reset();
    void removeMember(QString hash);
    void removeModerator(QString hash);
    void toggleModeratorOfRoom(QString hash);
    void selectMember(QString hash);
    void unselectMember(QString hash);
    void removeSelected();
    void clearSelected();

signals:
    void memberAdded(QString hash, QString userId);
    void memberRemoved(QString hash);
    void moderatorToggled(QString hash);
    void verifiedFailedUser(QString displayName);
    void invalidated();
    void moderatorCountChanged();
    void moderatorsChanged();
    void memberCountChanged();

private:
    void addFoundUser(const QString &hash);
    void appendMember(ZemvoCore::ZemvoUser *user);
    int countWithEdits() const;
    void updateMemberCount();
    static QString selfHash();
    QString joinedExceptSelf(const QStringList &hashes) const;

    QString m_convoID;
    QSet<QString> m_added;
    QSet<QString> m_removed;
    QSet<QString> m_addedModerators;
    QMap<QString, UserItem *> m_selected;
    int m_moderatorCount = 0;
    int m_memberCount = 0;
};
