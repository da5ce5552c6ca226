#pragma once

// The short codes that contain the typed query, exact matches first, then
// those that begin with it, then the rest, each group in sort-form order;
// skin-tone variants can be hidden. Published as "emjSM" for the picker's
// search and the entry's short-code popup. GUI thread.

#include "EmojiSearchSourceModel.h"

#include <QSortFilterProxyModel>

class EmojiSearchModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit EmojiSearchModel(QObject *parent = nullptr);

    Q_INVOKABLE QString shortcodeFromUnicode(const QString &unicode) const;

public slots:
    // A query equal to the current one changes nothing, hideSkinTones
    // included, until the query changes.
    void filterQuerySet(const QString &query, bool hideSkinTones = false);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QString m_query;
    EmojiSearchSourceModel m_source;
    bool m_hideSkinTones = false;
};
