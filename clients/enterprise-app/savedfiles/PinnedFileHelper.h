#pragma once

#include "PinnedFileRequest.h"
#include "ZemvoMessageMetadata.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>

class CoachMarkMgr;
class FileVault;
class PinnedFileHelperModelItem;
class ZemvoDBObject;
class ZemvoImageProvider;
class ZemvoNotifyList;

// The saved items of the open room or group: its shared list of files and
// links (an encrypted object on the file store that the room's state names,
// with a plain local copy in the store), shown as a list model and changed
// here. Every change reads the current list (downloading it first when the
// local copy is missing), writes a new encrypted list under a new key and
// announces it with a room settings edit. Downloaded lists and link
// pictures are taken only when their hash is the one the room named.
//
// The requests are kept in a map by id; a processing pass walks a snapshot
// of the ids, since the calls it makes can add or drop requests.
class PinnedFileHelper : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCountProperty NOTIFY countChanged)
    Q_PROPERTY(int fileCount READ fileCount NOTIFY fileCountChanged)
    Q_PROPERTY(int linkCount READ linkCount NOTIFY linkCountChanged)
    Q_PROPERTY(LoadingStatus loadingStatus READ loadingStatus NOTIFY loadingStatusChanged)
    Q_PROPERTY(bool listVisible READ listVisible WRITE setListVisible NOTIFY listVisibleChanged)
    Q_PROPERTY(bool trashMode READ trashMode WRITE setTrashMode NOTIFY trashModeChanged)

public:
    enum ItemRoles {
        FileBasicTypeRole = Qt::UserRole + 300,
        FileBasicExtensionRole,
        FileFileNameRole,
        FileCloudFileNameRole,
        FileHrFileSizeRole,
        FileHrFileTypeRole,
        FileHrMimeRole,
        FilePreviewKeyRole,
        FilePreviewImgRole,
        FileOrigImgHeightRole,
        FileOrigImgWidthRole,
        FilePreviewImgHeightRole,
        FilePreviewImgWidthRole,
        FileDomainRole,
        FileKeyRole,
        FileUploadedByUserRole,
        FileUploadedTimestampRole,
        FilePinnedByUserRole,
        FilePinnedTimestampRole,
        FileModifiedByUserRole,
        FileModifiedTimestampRole,
        FileModifiedRole,
        PinnedItemTypeRole,
        PinnedLinkURLRole,
        PinnedLinkPageTitleRole,
        PinnedLinkDescriptionRole,
        PinnedLinkSiteNameRole,
        PinnedLinkFaviconRole,
        PinnedLinkImageRole,
        SortKeyRole,
        CheckedRole,
        ModificationInProgressRole
    };
    Q_ENUM(ItemRoles)
    enum LoadingStatus { Unknown = 0, Loading, Complete, Error, Empty };
    Q_ENUM(LoadingStatus)
    enum ItemType { File = 0, Link = 1 };
    Q_ENUM(ItemType)
    enum DateFormatting { ExactDate = 0, Today, Yesterday };
    Q_ENUM(DateFormatting)

    // Transfer flags of the file transfer service for the list and for a
    // saved link's pictures.
    static constexpr int kDownloadList = 0x02;
    static constexpr int kDownloadLinkImages = 0x04 | 0x08;
    static constexpr int kUploadList = 0x20;
    static constexpr int kUploadLinkImages = 0x40 | 0x80;
    static inline const QString kImageProviderName = QStringLiteral("pinnedFileModelImageProvider");

    PinnedFileHelper(CoachMarkMgr *coachMarkMgr, QObject *parent);
    ~PinnedFileHelper() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    int rowCountProperty() const { return m_rows.size(); }
    int fileCount() const { return m_fileCount; }
    int linkCount() const { return m_linkCount; }
    LoadingStatus loadingStatus() const { return m_loadingStatus; }
    bool listVisible() const { return m_listVisible; }
    void setListVisible(bool visible);
    bool trashMode() const { return m_trashMode; }
    void setTrashMode(bool on);

    // The link pictures' provider, handed to the QML engine, which owns it
    // from then on.
    ZemvoImageProvider *takeImageProvider();

    Q_INVOKABLE QVariant getData(int row, int role) const;
    Q_INVOKABLE void pinFile(QString vGroupID, QString msgID);
    Q_INVOKABLE void unPinFile(QString vGroupID, QString guid, QString domain);
    Q_INVOKABLE void renamePinnedFile(QString vGroupID, QString guid, QString domain, QString existingFileName,
                                      QString newFileName);
    Q_INVOKABLE void pinLink(QString vGroupID, QString msgID, QString url);
    Q_INVOKABLE void unPinLink(QString vGroupID, QString url);
    Q_INVOKABLE void cancelTrashMode();
    Q_INVOKABLE void unPinCheckedItems();
    Q_INVOKABLE bool validateUrlForPinning(QString input);
    // The first link of a message text a room can save; empty when none.
    Q_INVOKABLE QString pinnableLink(QString text);

    void setConvoList(ZemvoNotifyList *convoList);
    void clearConvoList();
    void setActiveConvo(ZemvoCore::ZemvoConvo *convo);

    // Applies a list to the rows.
    void updateFromFileVault(const FileVault &list);
    void clearItems();

signals:
    void countChanged();
    void loadingStatusChanged();
    void doProcess();
    void listVisibleChanged();
    void trashModeChanged();
    void fileCountChanged();
    void linkCountChanged();
    // An error box for the user (title only).
    void errorRaised(QString title);

public slots:
    void refreshFiles(bool resetModel = false);
    void pinFileStart(ZemvoCore::ZemvoConvo *convo, ZemvoCore::ZemvoMessage *msg, PinnedFileHelper::ItemType actionType,
                      ZemvoMessageLink linkMeta = ZemvoMessageLink());
    void unPinItemStart(ZemvoCore::ZemvoConvo *convo, QStringList guid, QString domain, QStringList urls);
    void renameItemStart(ZemvoCore::ZemvoConvo *convo, QString guid, QString domain, QString newFileName);
    void slotConvoDeleted(ZemvoDBObject *item);
    void slotConvoChanged(ZemvoDBObject *item);

private slots:
    void fileDownloadPinnedFileCompletedSlot(QString guid, QString domain, QByteArray contents, QString hash);
    void fileDownloadPinnedLinkImagesCompletedSlot(QString guid, QString domain, QByteArray contents, QString hash);
    void fileUploadPinnedFileCompletedSlot(QString guid, QString newGuid, QString domain);
    void fileUploadPinnedLinkImagesCompletedSlot(QString origGuid, QString newGuid, QString domain);
    void fileDownloadErrorSlot(QString guid);
    void fileUploadErrorSlot(QString guid);
    void processedPinnedFileRequests();

private:
    static QString createRequestId();
    static ZemvoCore::ZemvoConvo *roomOrGroup(const QString &vGroupID);
    static int getTimeStampFromDb(ZemvoCore::ZemvoConvo *convo);
    static QByteArray getFileDataFromDb(ZemvoCore::ZemvoConvo *convo);
    static QByteArray createLinkImageData(const ZemvoMessageLink &linkMeta);
    void addRequest(const PinnedFileRequest &request);
    void addDownloadRequest(ZemvoCore::ZemvoConvo *convo, ZemvoCore::ZemvoMessage *msg, int operation,
                            int itemType, const ZemvoMessageLink &linkMeta);
    // One request of a pass; false ends the pass.
    bool processRequest(const QString &id);
    void uploadLinkImages(PinnedFileRequest &request, const QString &id);
    bool uploadChangedList(PinnedFileRequest &request, const QString &id);
    // False when the change is refused (a duplicate pin).
    bool applyChange(PinnedFileRequest &request, FileVault &list);
    void sendRoomEdit(const PinnedFileRequest &request);
    void storeLocalCopy(ZemvoCore::ZemvoConvo *convo, const QByteArray &contents, const FileVault &list);
    void showSaveError();
    void showRemoveError();
    void setLoadingStatus(LoadingStatus status);
    void setCounts(int files, int links);
    void markInProgress(const std::function<bool(const PinnedFileHelperModelItem *)> &which);
    void uncheckAll();
    void rowChanged(int row);

    // Rows.
    void insertFileRows(const FileVault &list);
    void renameFileRows(const FileVault &list);
    void insertLinkRows(const FileVault &list);
    void removeStaleRows(const FileVault &list);
    void deleteLocalCopy(const PinnedFileHelperModelItem *row);
    static QString sortKey(QChar kind, int index);
    QString imageSource(const QString &url, const QImage &image);

    int m_fileCount = 0;
    int m_linkCount = 0;
    ZemvoNotifyList *m_convoList = nullptr;
    QMetaObject::Connection m_convoChangedSeen;
    QMetaObject::Connection m_convoDeletedSeen;
    bool m_listVisible = false;
    QMap<QString, PinnedFileRequest> m_requests;
    QHash<QString, QString> m_linkImageUploads;
    QHash<int, QByteArray> m_roleNames;
    QList<PinnedFileHelperModelItem *> m_rows;
    QHash<QString, PinnedFileHelperModelItem *> m_pendingLinkImageDownloads;
    ZemvoCore::ZemvoConvo *m_currentConvo = nullptr;
    LoadingStatus m_loadingStatus = Unknown;
    bool m_trashMode = false;
    CoachMarkMgr *m_coachMarkMgr = nullptr;
    ZemvoImageProvider *m_imageProvider = nullptr;
    bool m_providerOwned = true;
};

Q_DECLARE_METATYPE(PinnedFileHelper::ItemType)
