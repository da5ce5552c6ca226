#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class ZemvoDirectoryIndexContext;
class ZemvoRequestContext;

// The organisation's whole directory, page by page as the user scrolls the
// network directory tab: a name, two badge initials, a user name and a
// server ID hash per person, the signed-in user and repeats left out.
// Pages are fetched only while the tab is visible; two minutes after it
// was hidden everything is forgotten.
class DirectoryIndexModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { FullNameRole = Qt::UserRole + 1, BadgeInitialsRole, UserNameRole, ServerIDHashRole };

    static constexpr int kPageSize = 1000;
    static constexpr int kClearAfterMs = 120000;

    explicit DirectoryIndexModel(QObject *parent = nullptr, int clearAfterMs = kClearAfterMs);
    ~DirectoryIndexModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The runtime's request queue unless a test sets its own.
    using RequestQueue = std::function<bool(ZemvoRequestContext *)>;
    void setRequestQueue(RequestQueue queue) { m_queue = std::move(queue); }

    Q_INVOKABLE void setVisualScope(bool scope);
    // Forgets every row; the next page asked for is the first again.
    void clear();

    static QString badgeInitials(const QString &fullName, const QString &userName);

public slots:
    void getNextPage();

private:
    struct Entry
    {
        QString fullname;
        QString badgeinitials;
        QString username;
        QString serverIDhash;
    };

    void requestPage();
    void pageArrived(ZemvoDirectoryIndexContext *context);
    void appendPage(ZemvoDirectoryIndexContext *context);
    bool directoryComplete() const;

    bool m_requestInFlight = false;
    bool m_visualScope = false;
    // A child named "clearTimer", so that a test sees whether it runs.
    QTimer m_clearTimer{this};
    int m_nextPage = 0;
    int m_totalCount = -1;
    int m_receivedCount = 0;
    bool m_lastPageEmpty = false;
    std::vector<Entry> m_entries;
    QSet<QString> m_knownHashes;
    RequestQueue m_queue;
};
