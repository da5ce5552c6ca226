#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// The filter every list of people puts between its model and its view: by
// directory type, by a search query (kept lower-cased) and by the signed-in
// user's own row. Mention candidates match on their first and last name
// (or their display name). Rows keep their model's order.
class SortedFilteredUserDirectoryModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int dirType READ dirType WRITE setDirType NOTIFY dirTypeChanged)
    Q_PROPERTY(bool filterSelf READ filterSelf WRITE setFilterSelf NOTIFY filterSelfChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool queryExists READ queryExists NOTIFY queryExistsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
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

    // The row as the screens hand it on: "hashKey" and "userName"
    // (lower-cased); empty beyond the last row.
    Q_INVOKABLE QVariantMap at(int row) const;

signals:
    void dirTypeChanged();
    void filterSelfChanged();
    void usernameChanged();
    void queryChanged();
    void queryExistsChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_dirType = ALL;
    bool m_filterSelf = false;
    QString m_username;
    QString m_query;
};
