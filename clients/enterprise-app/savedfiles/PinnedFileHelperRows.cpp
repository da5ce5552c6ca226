// The list-model side of the saved items: the rows made from a list, their
// roles, and the pictures of saved links.
#include "PinnedFileHelper.h"

#include "PinnedFileHelperModelItem.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBFilesTable.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoImageProvider.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "FileVault.pb.h"
#include "Link.pb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

const QString kImagePrefix = QStringLiteral("image://pinnedFileModelImageProvider/");
// Files show in a box of this size until they say otherwise.
constexpr int kBox = 250;

// Decodes as UTF-8. Guids and urls from a list go through here before they are compared with those
// in the rows, so both sides have had the same conversion.
QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// Turns the user hash stored with a link into a name to show. The result is a null string both
// when the list has no hash and when no user is found for it, so callers need no check of their
// own.
QString displayName(const std::string &serverIdHash)
{
    if (serverIdHash.empty())
        return QString();
    ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(text(serverIdHash));
    return user ? user->getDisplayName(true) : QString();
}

// Takes the presence flag separately, so a missing time becomes a null QDateTime instead of 1
// January 1970, which is what 0 seconds would give.
QDateTime localTime(bool present, quint64 seconds)
{
    return present ? QDateTime::fromSecsSinceEpoch(qint64(seconds)) : QDateTime();
}

// The file's name as the rows keep it: without right-to-left overrides,
// which could make it read as another name.
QString fileNameOf(const MessageBody_File &file)
{
    return ZemvoAppContext::filterIllegalCharacters(text(file.filemetadata().name()));
}

// A saved file as the message list shows one, in the saved items' box,
// with who uploaded, saved and changed it. The list's guid names the row
// even when the entry lacks a key.
FileDisplayRecord displayOf(const MessageBody_File &file)
{
    ZemvoCore::FileInfo entry;
    readFileMessageMetadata(entry, file);
    FileDisplayRecord d;
    d.fillFromFileInfo(entry, kBox, kBox);
    d.setUserTimes(&entry);
    // Both sides fall back together: an entry with width 0 and height 90 becomes 250 by 250, so no
    // view has to scale by a zero side.
    if (d.origImgHeight < 1 || d.origImgWidth < 1)
        d.origImgHeight = d.origImgWidth = kBox;
    const auto &meta = file.filemetadata();
    // Set after fillFromFileInfo so that the list's own values are the ones that stay.
    // cloudFileName is the row's identity from here on: the insert, rename and remove steps all
    // match on it.
    d.cloudFileName = text(meta.guid());
    d.fileDomain = text(meta.domain());
    // The raw key bytes are kept as hex text, two digits a byte: the bytes 0a ff become "0aff".
    d.fileKey = QString::fromLatin1(QByteArray::fromStdString(meta.key()).toHex());
    d.fileName = fileNameOf(file);
    return d;
}

} // namespace

// A list: rows have no children (the views would walk an endless tree).
int PinnedFileHelper::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant PinnedFileHelper::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    return getData(index.row(), role);
}

// QML can call this directly with a bare row number, so it checks the range itself instead of
// relying on data(). A row outside the list gives an invalid QVariant.
QVariant PinnedFileHelper::getData(int row, int role) const
{
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    const PinnedFileHelperModelItem *item = m_rows.at(row);
    const FileDisplayRecord &d = item->display;
    const FileUserTimes &times = d.userTimes;
    const bool link = item->itemType == Link;
    switch (role) {
    case FileBasicTypeRole: return d.basicType;
    case FileBasicExtensionRole: return d.basicExtension;
    case FileFileNameRole: return d.fileName;
    case FileCloudFileNameRole: return d.cloudFileName;
    case FileHrFileSizeRole: return d.hrFileSize;
    case FileHrFileTypeRole: return d.hrFileType;
    case FileHrMimeRole: return d.hrMime;
    case FilePreviewKeyRole: return d.filePreviewKey;
    case FilePreviewImgRole: return d.previewImg;
    case FileOrigImgHeightRole: return d.origImgHeight;
    case FileOrigImgWidthRole: return d.origImgWidth;
    case FilePreviewImgHeightRole: return d.previewImgHeight;
    case FilePreviewImgWidthRole: return d.previewImgWidth;
    case FileDomainRole: return d.fileDomain;
    case FileKeyRole: return d.fileKey;
    // Who sent or saved an item, and when, is kept in different fields for links and files, so
    // these four roles choose by item type. The modified roles read only the file times.
    case FileUploadedByUserRole: return link ? item->link.firstSentBy : times.uploadedByUser;
    case FileUploadedTimestampRole: return link ? item->linkSentTime : times.uploadedTime;
    case FilePinnedByUserRole: return link ? item->link.pinnedBy : times.pinnedByUser;
    case FilePinnedTimestampRole: return link ? item->linkPinnedTime : times.pinnedTime;
    case FileModifiedByUserRole: return times.modifiedByUser;
    case FileModifiedTimestampRole: return times.modifiedTime;
    // There is no stored flag: a file counts as modified exactly when it has a modification time.
    case FileModifiedRole: return !times.modifiedTime.isNull();
    case PinnedItemTypeRole: return item->itemType;
    case PinnedLinkURLRole: return item->link.url;
    case PinnedLinkPageTitleRole: return item->link.pageTitle;
    case PinnedLinkDescriptionRole: return item->link.description;
    case PinnedLinkSiteNameRole: return item->link.siteName;
    case PinnedLinkFaviconRole: return item->linkFaviconSource;
    case PinnedLinkImageRole: return item->linkImageSource;
    case SortKeyRole: return item->sortKey;
    case CheckedRole: return item->checked;
    case ModificationInProgressRole: return item->modificationInProgress;
    default: return QVariant();
    }
}

bool PinnedFileHelper::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Ticking a row is the only edit a view can make directly. Names and the saved items
    // themselves change through list requests, and come back through updateFromFileVault.
    if (role != CheckedRole || !index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return false;
    m_rows.at(index.row())->checked = value.toBool();
    // An empty role list tells the views that any role of the row may have changed.
    emit dataChanged(index, index, {});
    return true;
}

QHash<int, QByteArray> PinnedFileHelper::roleNames() const
{
    return m_roleNames;
}

// Frees the rows at once and sends no model signals, so the caller must put it between
// beginResetModel and endResetModel. The pending downloads hold bare pointers to these rows and
// have to be emptied with them.
void PinnedFileHelper::clearItems()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    m_pendingLinkImageDownloads.clear();
}

// Brings the rows in line with a list by changing only what differs, so rows that stay keep their
// tick and their loaded pictures. An empty list takes the shorter way of a full model reset.
void PinnedFileHelper::updateFromFileVault(const FileVault &list)
{
    setCounts(list.files_size(), list.links_size());
    if (list.files_size() == 0 && list.links_size() == 0) {
        if (!m_rows.isEmpty()) {
            // Local copies are deleted before clearItems, which frees the rows that hold their
            // names. Link rows have no cloudFileName and are passed over.
            for (const PinnedFileHelperModelItem *row : qAsConst(m_rows)) {
                if (!row->display.cloudFileName.isEmpty())
                    deleteLocalCopy(row);
            }
            beginResetModel();
            clearItems();
            endResetModel();
        }
        setLoadingStatus(Empty);
        setCounts(0, 0);
        emit countChanged();
        return;
    }
    // Inserting comes first, so new rows already carry their current name and the rename step
    // leaves them alone. Removal comes last, and countChanged follows once the row count is final.
    insertFileRows(list);
    renameFileRows(list);
    insertLinkRows(list);
    removeStaleRows(list);
    setLoadingStatus(Complete);
    emit countChanged();
}

// Base-5 digits, at least five: the keys sort as the indexes do.
QString PinnedFileHelper::sortKey(QChar kind, int index)
{
    // Index 7 is 12 in base 5, so a file there gets F00012 and a link L00012. Five digits cover
    // indexes 0 to 3124. The leading letter puts file keys before link keys.
    return QString(kind) + QStringLiteral("%1").arg(index, 5, 5, QLatin1Char('0'));
}

void PinnedFileHelper::insertFileRows(const FileVault &list)
{
    for (int j = 0; j < list.files_size(); ++j) {
        const MessageBody_File &file = list.files(j);
        const QString guid = text(file.filemetadata().guid());
        // A guid that already has a file row is skipped. Rows are added inside the loop, so a guid
        // that occurs twice in the list also gives a single row.
        const bool known = std::any_of(m_rows.cbegin(), m_rows.cend(), [&guid](const PinnedFileHelperModelItem *row) {
            return row->itemType == File && row->display.cloudFileName == guid;
        });
        if (known)
            continue;
        // Each new row goes in at position 0, so a list of A then B ends up as rows B, A. The list
        // position survives in the sort key: F00000 for A, F00001 for B.
        beginInsertRows(QModelIndex(), 0, 0);
        auto *row = new PinnedFileHelperModelItem;
        row->itemType = File;
        row->display = displayOf(file);
        row->sortKey = sortKey(QLatin1Char('F'), j);
        m_rows.prepend(row);
        endInsertRows();
    }
}

void PinnedFileHelper::renameFileRows(const FileVault &list)
{
    for (const MessageBody_File &file : list.files()) {
        const QString guid = text(file.filemetadata().guid());
        const QString name = fileNameOf(file);
        for (int r = 0; r < m_rows.size(); ++r) {
            PinnedFileHelperModelItem *row = m_rows.at(r);
            // Both names have passed through fileNameOf. Comparing with the unfiltered name would
            // make a file whose name had characters stripped look renamed on every update.
            if (row->itemType != File || row->display.cloudFileName != guid || row->display.fileName == name)
                continue;
            ZemvoCore::FileInfo entry;
            readFileMessageMetadata(entry, file);
            // The user times are read again along with the name, so the row shows who changed it
            // and when. The new name's arrival also ends the row's in-progress state.
            row->display.setUserTimes(&entry);
            row->display.fileName = name;
            row->modificationInProgress = false;
            rowChanged(r);
        }
    }
}

void PinnedFileHelper::insertLinkRows(const FileVault &list)
{
    for (int l = 0; l < list.links_size(); ++l) {
        const ::Link &saved = list.links(l);
        const QString url = text(saved.url());
        // Links have no guid of their own; the url identifies them, so a url gets at most one row.
        const bool known = std::any_of(m_rows.cbegin(), m_rows.cend(), [&url](const PinnedFileHelperModelItem *row) {
            return row->itemType == Link && row->link.url == url;
        });
        if (known)
            continue;
        beginInsertRows(QModelIndex(), 0, 0);
        auto *row = new PinnedFileHelperModelItem;
        row->itemType = Link;
        row->link.url = url;
        row->link.pageTitle = text(saved.pagetitle());
        row->link.description = text(saved.description());
        row->link.siteName = text(saved.sitename());
        row->link.firstSentBy = displayName(saved.originallysentbyuser());
        row->link.pinnedBy = displayName(saved.pinnedbyuser());
        row->linkSentTime = localTime(saved.has_originallysenttimestamp(), saved.originallysenttimestamp());
        row->linkPinnedTime = localTime(saved.has_pinnedtimestamp(), saved.pinnedtimestamp());
        row->sortKey = sortKey(QLatin1Char('L'), l);
        // The pictures come later, in a separate download. The row is shown without them, and
        // keeps the expected hash for checking what arrives.
        if (saved.has_linkimagemeta() && !saved.linkimagemeta().guid().empty()) {
            const auto &images = saved.linkimagemeta();
            const QString guid = text(images.guid());
            row->linkImageHash = text(images.filehash());
            // Registered before the download is scheduled, since the completion slot finds the row
            // by this guid and ignores guids it does not know.
            m_pendingLinkImageDownloads.insert(guid, row);
            ZemvoCore::ZemvoRuntime::scheduleDownloadByteArray(guid, text(images.domain()),
                                                               QByteArray::fromStdString(images.key()),
                                                               kDownloadLinkImages);
        }
        m_rows.prepend(row);
        endInsertRows();
    }
}

// Drops rows whose guid or url is no longer in the list. Both sets are built first, so each row
// needs one lookup instead of a walk through the list.
void PinnedFileHelper::removeStaleRows(const FileVault &list)
{
    QSet<QString> guids, urls;
    for (const auto &file : list.files())
        guids.insert(text(file.filemetadata().guid()));
    for (const auto &link : list.links())
        urls.insert(text(link.url()));
    int r = 0;
    // r moves on only past a kept row. After a removal the next row slides into the same position:
    // with A, B, C and B gone, C is then at 1 and is checked next.
    while (r < m_rows.size()) {
        PinnedFileHelperModelItem *row = m_rows.at(r);
        const bool kept = row->itemType == File ? guids.contains(row->display.cloudFileName)
                                                : urls.contains(row->link.url);
        if (kept) {
            ++r;
            continue;
        }
        if (row->itemType == File)
            deleteLocalCopy(row);
        beginRemoveRows(QModelIndex(), r, r);
        // A picture download may still be running for this row. Without its entry, a late
        // completion finds nothing and cannot write to the deleted object.
        for (auto it = m_pendingLinkImageDownloads.begin(); it != m_pendingLinkImageDownloads.end();) {
            it = it.value() == row ? m_pendingLinkImageDownloads.erase(it) : std::next(it);
        }
        row->deleteLater();
        m_rows.removeAt(r);
        endRemoveRows();
    }
}

// The file's own name only: a guid from the list never leaves the folder.
void PinnedFileHelper::deleteLocalCopy(const PinnedFileHelperModelItem *row)
{
    const QString name = row->display.cloudFileName;
    // A name with a folder part, such as a/b, differs from its own fileName() and is refused. The
    // dot names pass that comparison, so they are tested separately.
    if (name.isEmpty() || QFileInfo(name).fileName() != name || name == QLatin1String("..")
        || name == QLatin1String("."))
        return;
    const QString path = getAttachmentsDir().absoluteFilePath(name);
    // A copy that exists but cannot be removed now has its path entered in the files table. One
    // that was never downloaded needs nothing.
    if (QFile::exists(path) && !QFile::remove(path))
        ZemvoDBFilesTable::addEntry(path, 0);
}

QString PinnedFileHelper::imageSource(const QString &url, const QImage &image)
{
    // The fixed seed 0 gives a url the same id each time. A hash of 255 becomes ff, and the source
    // ends in /ff.
    const QString id = QString::number(qHash(url, 0), 16);
    m_imageProvider->addImage(id, image);
    return kImagePrefix + id;
}

void PinnedFileHelper::fileDownloadPinnedLinkImagesCompletedSlot(QString guid, QString, QByteArray contents,
                                                                 QString hash)
{
    const auto pending = m_pendingLinkImageDownloads.constFind(guid);
    if (pending == m_pendingLinkImageDownloads.constEnd())
        return;
    // The row pointer is copied out before the entry is removed, because removal invalidates the
    // iterator. The entry goes even when the hash then differs, so such a row simply stays without
    // pictures.
    PinnedFileHelperModelItem *row = pending.value();
    m_pendingLinkImageDownloads.remove(guid);
    if (hash != row->linkImageHash)
        return;
    LinkImageDataItem item;
    item.ParseFromArray(contents.constData(), contents.size());
    QImage image;
    // The two pictures are handled independently: one that is missing, unreadable or without size
    // leaves its source unset and does not hold back the other.
    if (!item.ogimage().empty() && image.loadFromData(QByteArray::fromStdString(item.ogimage()))
        && image.width() > 0 && image.height() > 0) {
        row->link.imageUrl = text(item.imageurl());
        row->linkImageSource = imageSource(row->link.imageUrl, image);
    }
    QImage icon;
    if (!item.faviconimage().empty() && icon.loadFromData(QByteArray::fromStdString(item.faviconimage()), "PNG")
        && icon.width() > 0 && icon.height() > 0) {
        row->link.faviconUrl = text(item.faviconurl());
        row->linkFaviconSource = imageSource(row->link.faviconUrl, icon);
    }
    // Views are notified by row number, which may have shifted while the download ran, so the
    // row's present position is looked up by url.
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows.at(r)->itemType == Link && m_rows.at(r)->link.url == row->link.url) {
            rowChanged(r);
            break;
        }
    }
}
