#pragma once

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>

class ConvoMembersEditHelperModel;

// The sort and filter every list of people puts between its model and its
// view: by directory type, by a search query (kept lower-cased), by the
// signed-in user's own row and by the members a member edit already holds.
// Rows sort by their sort keys (recents by last activity); a model without
// sort keys keeps its order. Mention candidates match on their first and
// last name (or their display name).
class SortedFilteredUserDirectoryModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int dirType READ dirType WRITE setDirType NOTIFY dirTypeChanged)
    Q_PROPERTY(bool filterSelf READ filterSelf WRITE setFilterSelf NOTIFY filterSelfChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool queryExists READ queryExists NOTIFY queryExistsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int maxCount READ maxCount WRITE setMaxCount NOTIFY maxCountChanged)
    Q_PROPERTY(ConvoMembersEditHelperModel *convoMembersHelperModel READ convoMembersHelperModel
                   WRITE setConvoMembersHelperModel NOTIFY convoMembersHelperModelChanged)
public:
    enum DirectoryType {
        NOT_SET = 0,
        ALL = 1,
        FAVORITES = 2,
        RECENTS = 3,
        BLOCKED = 4,
        MENTIONS = 5,
        NOT_IN_ROOM = 6,
        NOT_INVITED_TO_CALL = 7,
        CONVO_MEMBERS = 8,
    };
    Q_ENUM(DirectoryType)

    explicit SortedFilteredUserDirectoryModel(QObject *parent = nullptr);

    int dirType() const { return m_dirType; }
    void setDirType(int type);
    bool filterSelf() const { return m_filterSelf; }
    void setFilterSelf(bool on);
    QString username() const { return m_username; }
    void setUsername(const QString &name);
    QString query() const { return m_query; }
    void setQuery(const QString &text);
    bool queryExists() const { return !m_query.isEmpty(); }
    int count() const { return rowCount(); }
    int maxCount() const { return m_maxCount; }
    void setMaxCount(int count);
    ConvoMembersEditHelperModel *convoMembersHelperModel() const { return m_convoMembers; }
    void setConvoMembersHelperModel(ConvoMembersEditHelperModel *model);

    // Marks the first row that is not a bot (the screens draw a rule above
    // it); always answers false.
    Q_INVOKABLE bool getFirstNonBot();

    // The row as the screens hand it on: "hashKey" and "userName"
    // (lower-cased) and "isServerContact"; empty beyond the last row.
    Q_INVOKABLE QVariantMap at(int row) const;

signals:
    void dirTypeChanged();
    void filterSelfChanged();
    void usernameChanged();
    void queryChanged();
    void queryExistsChanged();
    void countChanged();
    void maxCountChanged();
    void convoMembersHelperModelChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    bool textMatches(const QModelIndex &row) const;
    bool typeAccepts(const QModelIndex &row, bool pass) const;

    int m_dirType = ALL;
    bool m_filterSelf = false;
    QString m_username;
    QString m_query;
    int m_maxCount = 0;
    QPointer<ConvoMembersEditHelperModel> m_convoMembers;
};
