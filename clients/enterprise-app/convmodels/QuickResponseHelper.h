#pragma once

#include "DString.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

// The user's canned replies for the quick-response picker. Up to ten are
// shown numbered "1. " to "10. " (digit keys 1-9 and 0 pick them); a longer
// list is shown without numbers. GUI thread only.
class QuickResponseHelper : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Roles { MessageRole = 257, DisplayMessageRole = 258 };
    static constexpr int maxNumbered = 10;

    explicit QuickResponseHelper(QObject *parent = nullptr);

    // Replaces the list; the same texts again change nothing.
    void setQuickResponses(const QStringList &texts);
    void clear();

    int count() const { return m_responses.size(); }
    Q_INVOKABLE QString getQR(int index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    struct Entry {
        QString text;
        DString display;
    };
    bool sameTexts(const QStringList &texts) const;

    QList<Entry> m_responses;
    QHash<int, QByteArray> m_roles;
};
