#pragma once

// The emoji short codes the program ships (":/images/twemojis/emojidata.txt",
// "short_code name" per line), read once, and five added ones. Also the
// short code of each emoji name, the last one read winning. GUI thread.

#include "EmojiShortcodeItem.h"

#include <QAbstractListModel>
#include <QMap>
#include <QVector>

class EmojiSearchSourceModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum ItemRoles {
        EmojiShortcodeRole = Qt::UserRole + 400,
        EmojiShortcodeSortRole,
        EmojiUnicodeRole,
    };

    explicit EmojiSearchSourceModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString shortcodeOf(const QString &unicode);

private:
    void load();
    void add(const QString &shortcode, const QString &unicode);

    QVector<EmojiShortcodeItem> m_items;
    QHash<int, QByteArray> m_roles;
};
