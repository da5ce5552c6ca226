#pragma once

// The files of one upload batch, staged before they are sent: a small
// preview of each image, the network's upload limit checked for the whole
// batch, and the share dialog's rename, target conversation and accept.
// Every accepted file leaves through `uploadAccepted`. One model for the
// life of the window; GUI thread only.

#include "FileSharePrepareItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QUrl>
#include <QVariant>

class ZemvoImageProvider;

class FileSharePrepareModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Roles {
        FileNameRole = Qt::UserRole + 1,
        NewFileNameRole,
        CommentsRole,
        ImageRole,
        ConvoRole,
        AcceptedRole,
    };

    explicit FileSharePrepareModel(QObject *parent = nullptr);
    ~FileSharePrepareModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_items.size()); }

    // The previews; handed to the QML engine, which owns it from then on.
    ZemvoImageProvider *takeImageProvider();

    // Stages the batch; false (nothing staged) when one file is over the
    // network's upload limit.
    bool addFiles(const QList<QUrl> &urls, bool fromClipboard);
    void clearItems();

    Q_INVOKABLE QVariant get(int index, const QString &role) const;
    Q_INVOKABLE void updateData(int index, const QString &role, const QVariant &value);

signals:
    void countChanged();
    void uploadAccepted(FileSharePrepareItem item);

private:
    QString previewId(const QUrl &url, const QMimeType &type);
    bool overLimit(const QList<QUrl> &urls) const;

    QList<FileSharePrepareItem> m_items;
    ZemvoImageProvider *m_imageProvider;
    bool m_providerTaken = false;
    int m_previewHeight = 100;
    int m_maxPreviewWidth = 500;
    quint32 m_previewSeed;
};
