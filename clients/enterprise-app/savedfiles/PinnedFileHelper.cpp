// The requests of the saved items: pin, unpin, rename and refresh, each
// through the states of PinnedFileRequest, driven by one processing pass.
#include "PinnedFileHelper.h"

#include "CoachMarkMgr.h"
#include "PinnedFileHelperModelItem.h"
#include "PinnedLinkPattern.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoDirectory.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoFileCrypto.h"
#include "ZemvoFileTransferService.h"
#include "ZemvoImageProvider.h"
#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoNotifyList.h"
#include "ZemvoRuntime.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoSession.h"
#include "ZemvoAppClock.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "FileVault.pb.h"
#include "Link.pb.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

Q_LOGGING_CATEGORY(lcSavedItems, "zemvo.saveditems")

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoMessage;
using ZemvoCore::ZemvoRuntime;
using Request = PinnedFileRequest;

namespace {

// Commands of the file transfer service: drop a download, cancel an upload.
constexpr int kDropDownload = 1;
constexpr int kCancelUpload = 2;
constexpr int kEditSettings = 1;

// Protobuf string fields take std::string, and toStdString encodes as UTF-8, so non-ASCII names
// and titles survive the round trip.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Empty when there is no self user; applyChange then records an empty hash as the one who pinned
// or modified.
QString selfHash()
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    return self ? self->getServerIDHash() : QString();
}

// Wall-clock UTC seconds for the pinned and modified times of single entries. The list's own
// timestamp comes from listTimestamp instead, so the two need not agree.
quint64 nowSeconds()
{
    return quint64(QDateTime::currentDateTimeUtc().toSecsSinceEpoch());
}

// The session's application clock; without one the list records -1.
quint64 listTimestamp()
{
    // The shared pointer is held in a local so that the session stays alive while its clock is
    // read.
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (session && session->appClock())
        return quint64(session->appClock()->currentTime());
    return quint64(qint64(-1));
}

// Gives 128 lower-case hex digits for the 64-byte digest. It is computed over encrypted bytes, and
// the download slot compares hashes as plain text, so both sides must use the same form and case.
QString sha512Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha512).toHex());
}

} // namespace

// Builds the role names, subscribes to the file transfer results and ties doProcess to the
// processing pass. While this object lives in the thread that emits doProcess, the pass runs
// inside the emit, before the emitting method returns.
PinnedFileHelper::PinnedFileHelper(CoachMarkMgr *coachMarkMgr, QObject *parent)
    : QAbstractListModel(parent)
    , m_coachMarkMgr(coachMarkMgr)
    , m_imageProvider(new ZemvoImageProvider)
{
    // The position in this table is the role's offset from FileBasicTypeRole, so the order must
    // follow the role enum. The null entry at offset 29 keeps the two roles after it at 30 and 31;
    // removing it would shift their names by one.
    static const char *const names[] = {
        "pfh_BasicType", "pfh_BasicExtension", "pfh_FileName", "pfh_CloudFileName", "pfh_HrFileSize",
        "pfh_HrFileType", "pfh_HrMime", "pfh_Filepreviewkey", "pfh_PreviewImg", "pfh_OrigImgHeight",
        "pfh_OrigImgWidth", "pfh_PreviewImgHeight", "pfh_PreviewImgWidth", "pfh_Domain", "pfh_Key",
        "pfh_UploadedByUser", "pfh_UploadedTimestamp", "pfh_PinnedByUser", "pfh_PinnedTimestamp",
        "pfh_ModifiedByUser", "pfh_ModifiedTimestamp", "pfh_Modified", "pfh_ItemType", "pfh_LinkURL",
        "pfh_LinkPageTitle", "pfh_LinkDescription", "pfh_LinkSiteName", "pfh_LinkFavicon", "pfh_LinkImage",
        nullptr, "pfh_Checked", "pfh_ModificationInProgress"};
    // The last offset is derived from the role constants, so a role added before
    // ModificationInProgressRole needs its entry in the table too, or the loop reads past the end.
    for (int i = 0; i <= ModificationInProgressRole - FileBasicTypeRole; ++i) {
        if (names[i])
            m_roleNames.insert(FileBasicTypeRole + i, names[i]);
    }
    qRegisterMetaType<PinnedFileHelper::ItemType>("PinnedFileHelper::ItemType");
    // Without a transfer service no results are connected, so requests could be started here but
    // would not advance on completion.
    if (ZemvoFileTransferService *files = ZemvoRuntime::getFileTransferService()) {
        using S = ZemvoFileTransferService;
        connect(files, &S::fileDownloadPinnedFileCompleted, this, &PinnedFileHelper::fileDownloadPinnedFileCompletedSlot);
        connect(files, &S::fileDownloadPinnedLinkImagesCompleted, this,
                &PinnedFileHelper::fileDownloadPinnedLinkImagesCompletedSlot);
        connect(files, &S::fileUploadPinnedFileCompleted, this, &PinnedFileHelper::fileUploadPinnedFileCompletedSlot);
        connect(files, &S::fileUploadPinnedLinkImagesCompleted, this,
                &PinnedFileHelper::fileUploadPinnedLinkImagesCompletedSlot);
        connect(files, &S::fileDownloadError, this, &PinnedFileHelper::fileDownloadErrorSlot);
        connect(files, &S::fileUploadError, this, &PinnedFileHelper::fileUploadErrorSlot);
    }
    connect(this, &PinnedFileHelper::doProcess, this, &PinnedFileHelper::processedPinnedFileRequests);
}

// The rows belong to this model. The image provider does too until takeImageProvider hands it
// over.
PinnedFileHelper::~PinnedFileHelper()
{
    qDeleteAll(m_rows);
    if (m_providerOwned)
        delete m_imageProvider;
}

// Passes ownership to the caller: from here on the destructor leaves the provider alone. A later
// call returns the same pointer, so only one caller may delete it.
ZemvoImageProvider *PinnedFileHelper::takeImageProvider()
{
    m_providerOwned = false;
    return m_imageProvider;
}

// A random UUID of 36 characters, upper case and without braces. It serves as the key in
// m_requests and also as the proposed name of the uploaded list or link pictures, so it has to be
// unique for each request.
QString PinnedFileHelper::createRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The gate for the public pin, unpin and rename calls: null for an unknown id and for a
// conversation that is neither a room nor a group, and the callers then do nothing.
ZemvoConvo *PinnedFileHelper::roomOrGroup(const QString &vGroupID)
{
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (convo && (convo->convoType == ZemvoConvo::Room || convo->convoType == ZemvoConvo::Group))
        return convo;
    return nullptr;
}

void PinnedFileHelper::pinFile(QString vGroupID, QString msgID)
{
    if (vGroupID.isEmpty() || msgID.isEmpty()) {
        qCDebug(lcSavedItems) << "PinnedFileHelper: error, empty argument: " << vGroupID << msgID;
        return;
    }
    qCDebug(lcSavedItems) << "PinnedFileHelper: pin file msgId: " << vGroupID << msgID;
    ZemvoConvo *convo = roomOrGroup(vGroupID);
    ZemvoMessage *message = convo ? convo->getMessageWithMsgID(msgID) : nullptr;
    if (message)
        pinFileStart(convo, message, File, ZemvoMessageLink());
}

// Pins one link of a message. The url is looked up among the message's link metadata so that
// title, description and pictures can be saved along with it.
void PinnedFileHelper::pinLink(QString vGroupID, QString msgID, QString url)
{
    if (vGroupID.isEmpty() || msgID.isEmpty() || url.isEmpty()) {
        qCDebug(lcSavedItems) << "PinnedFileHelper: error, empty argument: " << vGroupID << msgID << url;
        return;
    }
    ZemvoConvo *convo = roomOrGroup(vGroupID);
    ZemvoMessage *message = convo ? convo->getMessageWithMsgID(msgID) : nullptr;
    if (!message)
        return;
    // The fallback when the message has no metadata for this url: a link with nothing but its
    // address, which therefore has no pictures to upload first.
    ZemvoMessageLink linkMeta;
    linkMeta.url = url;
    for (const ZemvoMessageLink &link : message->metadata.links) {
        if (link.url == url) {
            linkMeta = link;
            break;
        }
    }
    pinFileStart(convo, message, Link, linkMeta);
}

// Chooses where a pin enters the state machine. A room with no list, or with a local copy of it,
// can change the list at once; a room whose list exists only in the store must download it first.
void PinnedFileHelper::pinFileStart(ZemvoConvo *convo, ZemvoMessage *msg, PinnedFileHelper::ItemType actionType,
                                    ZemvoMessageLink linkMeta)
{
    // applyChange reads the message's file without checking again, so a file pin must have both a
    // message and a file by this point.
    if (actionType == File && (!msg || !msg->getBody().has_file())) {
        qCDebug(lcSavedItems) << "PinnedFileHelper: Error, no files in message";
        return;
    }
    if (!convo) {
        qCDebug(lcSavedItems) << "PinnedFileHelper: Error, convo is null";
        return;
    }
    // Pictures travel as an upload of their own, and the list entry needs that upload's guid, key
    // and hash. A link with either picture therefore starts at LinkImagesNeeded, while files and
    // plain links start at ChangeReady.
    const bool pictures = actionType == Link && (!linkMeta.faviconBytes.isEmpty() || !linkMeta.imageBytes.isEmpty());
    // An empty guid means the room has no list yet. A guid with a nonzero stored timestamp means
    // there is a local copy; a guid with timestamp 0 takes the download branch.
    if (convo->vault.guid.isEmpty() || getTimeStampFromDb(convo) != 0) {
        Request request;
        request.guid = createRequestId();
        request.convo = convo;
        request.message = msg;
        request.state = pictures ? Request::LinkImagesNeeded : Request::ChangeReady;
        request.operation = Request::Pin;
        request.itemType = actionType;
        request.linkMeta = linkMeta;
        addRequest(request);
    } else {
        addDownloadRequest(convo, msg, Request::Pin, actionType, linkMeta);
    }
    emit doProcess();
}

// The room has a list but no local copy: it comes first, under its own guid.
void PinnedFileHelper::addDownloadRequest(ZemvoConvo *convo, ZemvoMessage *msg, int operation, int itemType,
                                          const ZemvoMessageLink &linkMeta)
{
    // The key, domain and hash come from the conversation, since this request describes the
    // existing list. The operation travels along so that the completion slot knows which change to
    // make once the list is here.
    Request request;
    request.guid = convo->vault.guid;
    request.domain = convo->vault.domain;
    request.key = convo->vault.key;
    request.fileHash = convo->vault.fileHash;
    request.convo = convo;
    request.message = msg;
    request.state = Request::DownloadNeeded;
    request.operation = operation;
    request.itemType = itemType;
    request.linkMeta = linkMeta;
    addRequest(request);
}

// Keyed by the request's guid: inserting under a guid that is already pending replaces that entry.
// For downloads the guid is the list's own, so a room has at most one entry for its current list.
void PinnedFileHelper::addRequest(const PinnedFileRequest &request)
{
    m_requests.insert(request.guid, request);
}

void PinnedFileHelper::unPinFile(QString vGroupID, QString guid, QString domain)
{
    qCDebug(lcSavedItems) << "PinnedFileHelper: unpin file msgId: " << vGroupID << guid;
    ZemvoConvo *convo = roomOrGroup(vGroupID);
    if (!convo)
        return;
    // Marked before the request starts, because the pass may run within unPinItemStart and its
    // error path clears these marks.
    markInProgress([&guid](const PinnedFileHelperModelItem *row) { return row->display.cloudFileName == guid; });
    unPinItemStart(convo, {guid}, domain, {});
}

// Links have no guid in the list, so the url identifies both the row and the entry to drop.
void PinnedFileHelper::unPinLink(QString vGroupID, QString url)
{
    ZemvoConvo *convo = roomOrGroup(vGroupID);
    if (!convo)
        return;
    markInProgress([&url](const PinnedFileHelperModelItem *row) { return row->link.url == url; });
    unPinItemStart(convo, {}, QString(), {url});
}

// Gathers the checked rows into one request, so that removing two files and a link costs one
// upload and one room edit instead of three.
void PinnedFileHelper::unPinCheckedItems()
{
    if (!m_trashMode)
        return;
    QStringList guids;
    QStringList urls;
    for (int row = 0; row < m_rows.size(); ++row) {
        PinnedFileHelperModelItem *item = m_rows.at(row);
        if (!item->checked)
            continue;
        // The check is cleared as the row is marked in progress, so when trash mode ends after the
        // upload no checks are left from this batch.
        item->checked = false;
        item->modificationInProgress = true;
        rowChanged(row);
        // applyChange matches links by url and files by guid, so the two kinds are collected in
        // separate lists.
        if (item->itemType == Link)
            urls.append(item->link.url);
        else
            guids.append(item->display.cloudFileName);
    }
    // The current conversation goes through the same type check as the ids given to the other
    // entry points.
    if (m_currentConvo && roomOrGroup(m_currentConvo->vGroupID))
        unPinItemStart(m_currentConvo, guids, QString(), urls);
}

// A change of a room whose list is not here yet waits for the list, so
// that it never replaces the room's list with one made from nothing.
void PinnedFileHelper::unPinItemStart(ZemvoConvo *convo, QStringList guid, QString domain, QStringList urls)
{
    if ((guid.isEmpty() && urls.isEmpty()) || !convo)
        return;
    Request request;
    request.guid = createRequestId();
    request.convo = convo;
    request.domain = domain;
    request.state = Request::ChangeReady;
    request.guids = guid;
    request.urls = urls;
    request.operation = Request::Unpin;
    if (!convo->vault.guid.isEmpty() && getTimeStampFromDb(convo) == 0) {
        // The download request is created without the items to remove, so they are filled in right
        // after it under the same guid. This must happen before doProcess, which can start the
        // download at once; the completion slot then copies them into the follow-up request.
        addDownloadRequest(convo, nullptr, Request::Unpin, File, ZemvoMessageLink());
        m_requests[convo->vault.guid].guids = guid;
        m_requests[convo->vault.guid].urls = urls;
    } else {
        addRequest(request);
    }
    emit doProcess();
}

// Keeps the old file extension when the new name lacks it: renaming "report.pdf" to "summary"
// gives "summary.pdf".
void PinnedFileHelper::renamePinnedFile(QString vGroupID, QString guid, QString domain, QString existingFileName,
                                        QString newFileName)
{
    if (newFileName == existingFileName)
        return;
    const QString suffix = QFileInfo(existingFileName).suffix();
    QString name = newFileName;
    if (!suffix.isEmpty() && !newFileName.endsWith(suffix))
        name = newFileName + QLatin1Char('.') + suffix;
    // Checked again because adding the suffix can bring the old name back: "report" for
    // "report.pdf" becomes "report.pdf", which needs no upload.
    if (name == existingFileName)
        return;
    ZemvoConvo *convo = roomOrGroup(vGroupID);
    if (!convo)
        return;
    markInProgress([&guid](const PinnedFileHelperModelItem *row) { return row->display.cloudFileName == guid; });
    renameItemStart(convo, guid, domain, name);
}

// Follows the same path as unpinning: change the list at once when it is here or the room has
// none, otherwise fetch it first and carry the rename along.
void PinnedFileHelper::renameItemStart(ZemvoConvo *convo, QString guid, QString domain, QString newFileName)
{
    if ((guid.isEmpty() && newFileName.isEmpty()) || !convo)
        return;
    Request request;
    request.guid = createRequestId();
    request.convo = convo;
    request.domain = domain;
    request.state = Request::ChangeReady;
    request.renameGuid = guid;
    request.newFileName = newFileName;
    request.operation = Request::Rename;
    if (!convo->vault.guid.isEmpty() && getTimeStampFromDb(convo) == 0) {
        addDownloadRequest(convo, nullptr, Request::Rename, File, ZemvoMessageLink());
        // Both values go onto the stored request before doProcess, so that the follow-up request
        // made after the download still knows the file and its new name.
        m_requests[convo->vault.guid].renameGuid = guid;
        m_requests[convo->vault.guid].newFileName = newFileName;
    } else {
        addRequest(request);
    }
    emit doProcess();
}

bool PinnedFileHelper::validateUrlForPinning(QString input)
{
    // The leading :: selects the free function; without it this method would call itself.
    return ::validateUrlForPinning(input);
}

// Returns the first pinnable link in the text, or an empty string when there is none.
QString PinnedFileHelper::pinnableLink(QString text)
{
    const QList<ZemvoMessageLink> links = extractPinnableLinks(text);
    return links.isEmpty() ? QString() : links.first().url;
}

// Shows the current conversation's list from the local copy if there is one, else asks for a
// download. With resetModel the old rows go at once; without it they stay while the new list is
// fetched.
void PinnedFileHelper::refreshFiles(bool resetModel)
{
    setCounts(0, 0);
    if (resetModel) {
        beginResetModel();
        clearItems();
        endResetModel();
        emit countChanged();
    }
    setLoadingStatus(Loading);
    if (!m_currentConvo)
        return;
    // No list guid means that nothing was saved in this room yet, which is a final state and not a
    // failure.
    if (m_currentConvo->vault.guid.isEmpty()) {
        setLoadingStatus(Empty);
        return;
    }
    // The local copy is shown without any transfer; updateFromFileVault takes over from here.
    if (getTimeStampFromDb(m_currentConvo) != 0) {
        const QByteArray data = getFileDataFromDb(m_currentConvo);
        FileVault list;
        list.ParseFromArray(data.constData(), data.size());
        updateFromFileVault(list);
        return;
    }
    // A download already under way for this list is not asked for again.
    const auto pending = m_requests.constFind(m_currentConvo->vault.guid);
    // The pending download may belong to a pin, unpin or rename. Its completion updates the view
    // as well when the room is still the current one, so returning here loses nothing.
    if (pending != m_requests.constEnd() && pending->state == Request::Downloading)
        return;
    addDownloadRequest(m_currentConvo, nullptr, Request::Refresh, File, ZemvoMessageLink());
    emit doProcess();
}

// Returns 0 for a null conversation, a missing row and a failed query alike. Callers read 0 as "no
// local copy", so for a room with a list each of these leads to a download.
int PinnedFileHelper::getTimeStampFromDb(ZemvoConvo *convo)
{
    if (!convo)
        return 0;
    // Declared before the query, so the query is destroyed first and the database is still locked
    // while it is released.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1")
                      .arg(ZemvoDBNames::FileVault::timestamp, ZemvoDBNames::Zemvo_FileVault,
                           ZemvoDBNames::FileVault::convo));
    query.addBindValue(QString::number(convo->id()));
    if (!query.exec())
        qCDebug(lcSavedItems) << "PinnedFileHelper::getTimeStampFromDb, Error=" << query.lastError().text();
    int timestamp = 0;
    while (query.next())
        timestamp = query.value(0).toInt();
    return timestamp;
}

// Gives the serialized FileVault as storeLocalCopy wrote it, or an empty array when there is none
// or the query fails.
QByteArray PinnedFileHelper::getFileDataFromDb(ZemvoConvo *convo)
{
    if (!convo)
        return QByteArray();
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1")
                      .arg(ZemvoDBNames::FileVault::fileData, ZemvoDBNames::Zemvo_FileVault,
                           ZemvoDBNames::FileVault::convo));
    query.addBindValue(QString::number(convo->id()));
    if (!query.exec())
        qCDebug(lcSavedItems) << "PinnedFileHelper::getFileDataFromDb, Error=" << query.lastError().text();
    QByteArray data;
    while (query.next())
        data = query.value(0).toByteArray();
    return data;
}

// Each pending request once, over a snapshot of the ids: the calls a pass
// makes may add or drop requests meanwhile.
void PinnedFileHelper::processedPinnedFileRequests()
{
    const QStringList ids = m_requests.keys();
    for (const QString &id : ids) {
        // A request may have been removed earlier in the pass, and the lookup in processRequest
        // would create an empty one for a missing id. A false result ends the pass.
        if (m_requests.contains(id) && !processRequest(id))
            return;
    }
}

// Moves one request a step forward. The waiting states, Downloading and Uploading, fall to the
// default branch, as only a transfer result moves them on. The result is false only when the
// change was refused.
bool PinnedFileHelper::processRequest(const QString &id)
{
    Request &request = m_requests[id];
    switch (request.state) {
    case Request::DownloadNeeded:
        // The state changes before the transfer is scheduled, because the completion slot ignores
        // requests that are not Downloading, and a second pass must not schedule the same download
        // again.
        request.state = Request::Downloading;
        ZemvoRuntime::scheduleDownloadByteArray(request.guid, request.domain, request.key, kDownloadList);
        return true;
    case Request::LinkImagesNeeded:
        uploadLinkImages(request, id);
        return true;
    case Request::ChangeReady:
        return uploadChangedList(request, id);
    case Request::Uploaded: {
        request.state = Request::EditSent;
        // Copied because removing the entry destroys what the reference points to. Removal comes
        // before the room edit, so a pass started meanwhile cannot send it twice.
        const Request done = request;
        m_requests.remove(id);
        sendRoomEdit(done);
        if (done.operation == Request::Pin && m_coachMarkMgr)
            m_coachMarkMgr->trigger(QStringLiteral("pinnedFileFirstView"), false);
        setTrashMode(false);
        return true;
    }
    default:
        return true;
    }
}

// Encrypts the link's pictures under a key of their own and uploads them. The list is uploaded
// only after this succeeds, since its entry has to carry the final guid and domain of the
// pictures.
void PinnedFileHelper::uploadLinkImages(PinnedFileRequest &request, const QString &id)
{
    request.linkImageGuid = createRequestId();
    request.linkImageKey = newAttachmentKey();
    const QByteArray sealed = encryptData(request.linkImageKey, createLinkImageData(request.linkMeta));
    request.linkImageHash = sha512Hex(sealed);
    request.state = Request::Uploading;
    // The upload runs under the pictures' guid, not the request's id. This map leads the
    // completion slot back to the request.
    m_linkImageUploads.insert(request.linkImageGuid, id);
    ZemvoRuntime::scheduleUploadByteArray(sealed, request.linkImageGuid, QByteArray(), kUploadLinkImages);
}

// Applies the change to the latest known list, encrypts the result under a fresh key and uploads
// it under the request's id. The whole list is replaced each time; no difference is sent.
bool PinnedFileHelper::uploadChangedList(PinnedFileRequest &request, const QString &id)
{
    request.key = newAttachmentKey();
    // A list that was just downloaded for this request goes first; otherwise the local copy is
    // used. With neither, the change starts from an empty list, as for a room's first pin.
    const QByteArray current = !request.contents.isEmpty() ? request.contents : getFileDataFromDb(request.convo);
    FileVault list;
    if (!current.isEmpty())
        list.ParseFromArray(current.constData(), current.size());
    // Set before the change is applied, because unpinning builds a new list and copies these two
    // values from this one.
    list.set_timestamp(listTimestamp());
    list.set_version(1);
    if (!applyChange(request, list)) {
        // The reference is invalid once the entry is removed, so nothing may touch the request
        // after this.
        m_requests.remove(id);
        return false;
    }
    const std::string plain = list.SerializeAsString();
    request.listData = QByteArray::fromStdString(plain);
    const QByteArray sealed = encryptData(request.key, request.listData);
    // The hash covers the encrypted bytes, so it is computed after sealing. sendRoomEdit publishes
    // it next to the key.
    request.fileHash = sha512Hex(sealed);
    request.listTimestamp = qint64(list.timestamp());
    request.state = Request::Uploading;
    ZemvoRuntime::scheduleUploadByteArray(sealed, id, QByteArray(), kUploadList);
    return true;
}

// Edits the list in place for the request's operation. It returns false only for a pin that is
// already in the list; removing or renaming something that is not there still returns true.
bool PinnedFileHelper::applyChange(PinnedFileRequest &request, FileVault &list)
{
    const std::string self = utf8(selfHash());
    const quint64 now = nowSeconds();
    if (request.operation == Request::Pin && request.itemType == File) {
        const MessageBody_File &file = request.message->getBody().file();
        // The file's guid decides, not its name: two files with the same name can both be saved,
        // but the same upload cannot be saved twice.
        for (const auto &saved : list.files()) {
            if (saved.filemetadata().guid() == file.filemetadata().guid()) {
                qCDebug(lcSavedItems) << "PinnedFileHelper: trying to pin a file that's already pinned";
                emit errorRaised(tr("This file already has been saved."));
                return false;
            }
        }
        // The entry is a full copy, so the pin marks go onto the list's entry and the message's
        // own file stays unchanged.
        MessageBody_File *copy = list.add_files();
        *copy = file;
        copy->mutable_filemetadata()->set_pinnedbyuser(self);
        copy->mutable_filemetadata()->set_pinnedtimestamp(now);
    } else if (request.operation == Request::Pin) {
        const ZemvoMessageLink &meta = request.linkMeta;
        for (const auto &saved : list.links()) {
            if (saved.url() == utf8(meta.url)) {
                qCDebug(lcSavedItems) << "PinnedFileHelper: trying to pin a link that's already pinned";
                emit errorRaised(tr("This link already has been saved."));
                return false;
            }
        }
        ::Link *link = list.add_links();
        link->set_url(utf8(meta.url));
        // Empty values are left unset, so that a reader of the list can tell an absent field from
        // one that was given.
        if (!meta.description.isEmpty())
            link->set_description(utf8(meta.description));
        if (!meta.pageTitle.isEmpty())
            link->set_pagetitle(utf8(meta.pageTitle));
        if (!meta.siteName.isEmpty())
            link->set_sitename(utf8(meta.siteName));
        if (!meta.imageUrl.isEmpty())
            link->set_imageurl(utf8(meta.imageUrl));
        if (!meta.faviconUrl.isEmpty())
            link->set_faviconurl(utf8(meta.faviconUrl));
        // The pictures are referenced only after they were uploaded; a link without pictures has
        // none of these values and gets no image entry.
        if (!request.linkImageGuid.isEmpty() && !request.linkImageKey.isEmpty() && !request.linkImageHash.isEmpty()) {
            LinkImageMeta *images = link->mutable_linkimagemeta();
            images->set_guid(utf8(request.linkImageGuid));
            images->set_key(request.linkImageKey.constData(), size_t(request.linkImageKey.size()));
            images->set_filehash(utf8(request.linkImageHash));
            images->set_domain(utf8(request.linkImageDomain));
        }
        ZemvoMessage *message = request.message;
        if (message && message->senderUser)
            link->set_originallysentbyuser(utf8(message->senderUser->getServerIDHash()));
        // A negative timestamp is raised to 0 first, since -5 would turn into 18446744073709551611
        // as an unsigned value.
        if (message)
            link->set_originallysenttimestamp(quint64(qMax<qint64>(0, message->timestamp)));
        link->set_pinnedbyuser(self);
        link->set_pinnedtimestamp(now);
    } else if (request.operation == Request::Unpin) {
        // Copies what stays instead of deleting in place, which keeps the order: files A, B, C
        // with guid B to remove become A, C. Version and timestamp are carried over because this
        // list replaces the old one completely.
        FileVault kept;
        kept.set_version(list.version());
        kept.set_timestamp(list.timestamp());
        for (const auto &file : list.files()) {
            if (!request.guids.contains(QString::fromStdString(file.filemetadata().guid())))
                *kept.add_files() = file;
        }
        for (const auto &link : list.links()) {
            if (!request.urls.contains(QString::fromStdString(link.url())))
                *kept.add_links() = link;
        }
        list = kept;
    } else if (request.operation == Request::Rename) {
        // Walks the entries through mutable_files, so the name and the modified marks are written
        // straight into the list.
        for (auto &file : *list.mutable_files()) {
            const QString guid = QString::fromStdString(file.filemetadata().guid());
            if (guid.isEmpty() || !request.renameGuid.contains(guid))
                continue;
            auto *meta = file.mutable_filemetadata();
            meta->set_name(utf8(request.newFileName));
            meta->set_modifiedbyuser(self);
            meta->set_modifiedtimestamp(now);
        }
    }
    return true;
}

// The room's next state names the new list; every member's list follows.
void PinnedFileHelper::sendRoomEdit(const PinnedFileRequest &request)
{
    ZemvoCore::ZemvoSecureRoomMgr *rooms = ZemvoRuntime::getSecureRoomMgr();
    ZemvoConvo *convo = request.convo;
    if (!rooms || !convo)
        return;
    // Guid, domain, key and hash belong together: they name the uploaded list, locate it, decrypt
    // it and check it. They come from the finished request, after the store may have changed the
    // guid and domain.
    ZemvoCore::FileVaultInfo info;
    info.guid = request.guid;
    info.domain = request.domain;
    info.key = request.key;
    info.fileHash = request.fileHash;
    // The edit carries the conversation's present settings along with the new list information.
    rooms->editSecureRoomStart(kEditSettings, convo->vGroupID, QString(), QString(), int(convo->destructTime),
                               convo->getVGroupTag(), convo->roomPurpose, convo->getModeratorHashes(), convo->bor,
                               false, false, info);
}

// Packs each picture with the address it came from, and leaves out an address whose picture has no
// bytes. Returns an empty array if serialization fails.
QByteArray PinnedFileHelper::createLinkImageData(const ZemvoMessageLink &linkMeta)
{
    LinkImageDataItem item;
    if (!linkMeta.imageBytes.isEmpty()) {
        item.set_imageurl(utf8(linkMeta.imageUrl));
        item.set_ogimage(linkMeta.imageBytes.constData(), size_t(linkMeta.imageBytes.size()));
    }
    if (!linkMeta.faviconBytes.isEmpty()) {
        item.set_faviconurl(utf8(linkMeta.faviconUrl));
        item.set_faviconimage(linkMeta.faviconBytes.constData(), size_t(linkMeta.faviconBytes.size()));
    }
    std::string bytes;
    if (!item.SerializeToString(&bytes)) {
        qCDebug(lcSavedItems).noquote() << "CREATE LINK IMAGE DATA: Error - Failed to Serialize Message:\n"
                                               + QString::fromStdString(item.InitializationErrorString());
        return QByteArray();
    }
    return QByteArray::fromStdString(bytes);
}

// Accepts a list only for a request that is waiting for it and only with the expected hash. The
// list is stored, shown if its room is current, and a pending change continues as a new request.
void PinnedFileHelper::fileDownloadPinnedFileCompletedSlot(QString guid, QString domain, QByteArray contents,
                                                           QString hash)
{
    const auto found = m_requests.find(guid);
    if (found == m_requests.end() || found->state != Request::Downloading)
        return;
    qCDebug(lcSavedItems).noquote() << "PinnedFileHelper: pinned file downloaded! Guid = " + guid
                                           + ", Domain = " + domain;
    if (hash != found->fileHash) {
        qCInfo(lcSavedItems).noquote() << "PinnedFileHelper: hash mismatch!  expected: " + found->fileHash
                                              + " but calculated: " + hash;
        return;
    }
    // Copied because the entry is removed below while its values are still needed for the
    // follow-up.
    const Request request = found.value();
    if (!contents.isEmpty()) {
        FileVault list;
        list.ParseFromArray(contents.constData(), contents.size());
        // Stored before the change is queued, so that later requests for this room find a nonzero
        // timestamp and need no download of their own.
        storeLocalCopy(request.convo, contents, list);
        if (request.convo == m_currentConvo)
            updateFromFileVault(list);
    }
    m_requests.remove(guid);
    if (request.operation != Request::Refresh) {
        Request next = request;
        // The changed list gets a new guid instead of the downloaded one's. Key and hash are
        // cleared for the same reason: uploadChangedList makes new ones for the new content.
        next.guid = createRequestId();
        next.state = Request::ChangeReady;
        next.contents = contents;
        next.key.clear();
        next.fileHash.clear();
        addRequest(next);
        emit doProcess();
    }
}

// Updates the conversation's row; the statement adds none, so the row must exist already. The
// bytes are stored as received, and the timestamp is kept in its own column so that
// getTimeStampFromDb need not parse the list.
void PinnedFileHelper::storeLocalCopy(ZemvoConvo *convo, const QByteArray &contents, const FileVault &list)
{
    if (!convo)
        return;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = :VERSION, %3 = :TIMESTAMP, %4 = :FILEDATA WHERE %5 = %6;")
                            .arg(ZemvoDBNames::Zemvo_FileVault, ZemvoDBNames::FileVault::version,
                                 ZemvoDBNames::FileVault::timestamp, ZemvoDBNames::FileVault::fileData,
                                 ZemvoDBNames::FileVault::convo, QString::number(convo->id()));
    if (!query.prepare(sql)) {
        qCDebug(lcSavedItems).noquote() << "PinnedFileHelper: Error preparing:\n" + query.lastError().text();
        return;
    }
    query.bindValue(QStringLiteral(":VERSION"), qulonglong(list.has_version() ? list.version() : 0));
    query.bindValue(QStringLiteral(":TIMESTAMP"), qulonglong(list.has_timestamp() ? list.timestamp() : 0));
    query.bindValue(QStringLiteral(":FILEDATA"), contents);
    if (!query.exec())
        qCDebug(lcSavedItems).noquote() << "PinnedFileHelper: Error inserting:\n" + query.lastError().text();
}

// The list is in the store. The request moves to Uploaded, and the pass that follows sends the
// room edit.
void PinnedFileHelper::fileUploadPinnedFileCompletedSlot(QString guid, QString newGuid, QString domain)
{
    const auto found = m_requests.find(guid);
    if (found == m_requests.end() || found->state != Request::Uploading)
        return;
    // The store's domain is what a download needs to find the list, also
    // when the store kept the proposed name.
    if (newGuid.isEmpty() || newGuid == guid) {
        if (!domain.isEmpty())
            found->domain = domain;
        found->state = Request::Uploaded;
    } else {
        // The store chose another guid. The entry is moved to that key, because the room edit
        // takes the guid from the request and must name the list as the store knows it.
        Request moved = found.value();
        m_requests.erase(found);
        moved.guid = newGuid;
        moved.domain = domain;
        moved.state = Request::Uploaded;
        addRequest(moved);
    }
    emit doProcess();
}

// The pictures are in the store, so the link's list entry can be written. The request returns to
// ChangeReady under its old id, and the next pass uploads the list.
void PinnedFileHelper::fileUploadPinnedLinkImagesCompletedSlot(QString origGuid, QString newGuid, QString domain)
{
    const auto upload = m_linkImageUploads.constFind(origGuid);
    if (upload == m_linkImageUploads.constEnd())
        return;
    const auto found = m_requests.find(upload.value());
    // The request may be gone, for example when its conversation was deleted during the upload;
    // the result is then ignored.
    if (found == m_requests.end() || found->state != Request::Uploading)
        return;
    m_linkImageUploads.remove(origGuid);
    found->linkImageGuid = newGuid.isEmpty() ? origGuid : newGuid;
    found->linkImageDomain = domain;
    found->state = Request::ChangeReady;
    emit doProcess();
}

void PinnedFileHelper::fileDownloadErrorSlot(QString guid)
{
    // Sent before the request is looked up, so the transfer is dropped even when no request here
    // is waiting for it.
    ZemvoRuntime::fileTransferCommand(kDropDownload, guid);
    const auto found = m_requests.constFind(guid);
    if (found == m_requests.constEnd() || found->state != Request::Downloading)
        return;
    if (found->operation == Request::Pin) {
        showSaveError();
    } else if (found->operation == Request::Unpin) {
        showRemoveError();
    } else if (found->operation == Request::Refresh) {
        // The room's ids go into the log only when redaction is off.
        const QString room = ZemvoLogger::isRedactLogs()
                                 ? QStringLiteral("<redacted>")
                                 : found->convo->vGroupID + QStringLiteral(", ") + found->convo->getVGroupTag();
        qCInfo(lcSavedItems).noquote() << "Unable to download the saved items list for " + room;
        setLoadingStatus(Error);
        setCounts(0, 0);
    }
}

void PinnedFileHelper::fileUploadErrorSlot(QString guid)
{
    ZemvoRuntime::fileTransferCommand(kCancelUpload, guid);
    const auto found = m_requests.constFind(guid);
    if (found == m_requests.constEnd() || found->state != Request::Uploading)
        return;
    if (found->operation == Request::Pin)
        showSaveError();
    else if (found->operation == Request::Unpin)
        showRemoveError();
    // The failed request is dropped, so the user has to start the change again, as the message for
    // a failed pin says.
    m_requests.remove(guid);
    setLoadingStatus(Error);
}

void PinnedFileHelper::showSaveError()
{
    emit errorRaised(tr("There was a problem saving the item. Please try again."));
}

// Besides the message, this clears the progress mark of every row that has one, so that the rows
// no longer show as being changed.
void PinnedFileHelper::showRemoveError()
{
    emit errorRaised(tr("There was a problem removing the saved item. Please try again."));
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row)->modificationInProgress) {
            m_rows.at(row)->modificationInProgress = false;
            rowChanged(row);
        }
    }
}

// The old list's connections go first, so that a changed or deleted conversation is not reported
// by two lists. A null list only detaches.
void PinnedFileHelper::setConvoList(ZemvoNotifyList *convoList)
{
    clearConvoList();
    m_convoList = convoList;
    if (!convoList)
        return;
    // The list stays locked while both signals are connected, and the lock must be released on the
    // way out.
    convoList->lockAndGetItems(false);
    m_convoChangedSeen = connect(convoList, &ZemvoNotifyList::changedItem, this, &PinnedFileHelper::slotConvoChanged);
    m_convoDeletedSeen = connect(convoList, &ZemvoNotifyList::deletedItem, this, &PinnedFileHelper::slotConvoDeleted);
    convoList->unlock();
}

void PinnedFileHelper::clearConvoList()
{
    setListVisible(false);
    if (m_convoList) {
        disconnect(m_convoChangedSeen);
        disconnect(m_convoDeletedSeen);
    }
    m_convoList = nullptr;
}

// Switches the model to another conversation. Rows of the previous one are removed at once inside
// a model reset, as they would otherwise appear under the new room; the new list is loaded by
// refreshFiles.
void PinnedFileHelper::setActiveConvo(ZemvoConvo *convo)
{
    m_currentConvo = convo;
    if (!m_rows.isEmpty()) {
        beginResetModel();
        clearItems();
        endResetModel();
        emit countChanged();
        setLoadingStatus(Loading);
    }
}

// Only the shown conversation matters, and only while the list is visible. Passing false skips the
// model reset, so the view is not emptied on each change.
void PinnedFileHelper::slotConvoChanged(ZemvoDBObject *item)
{
    if (m_listVisible && item && item == static_cast<ZemvoDBObject *>(m_currentConvo))
        refreshFiles(false);
}

// Closes the list before the pointer is cleared, then drops the conversation's requests whatever
// their state. Transfer results that arrive later find no request and are ignored.
void PinnedFileHelper::slotConvoDeleted(ZemvoDBObject *item)
{
    if (!item || item != static_cast<ZemvoDBObject *>(m_currentConvo))
        return;
    if (m_listVisible) {
        qCDebug(lcSavedItems) << "PinnedFileHelper: convo was deleted, so closing pinned files";
        setListVisible(false);
    }
    m_currentConvo = nullptr;
    // Requests of the deleted conversation would reach a freed row.
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        // erase returns the next entry, so the iterator advances only in the other branch.
        if (it->convo == item)
            it = m_requests.erase(it);
        else
            ++it;
    }
}

void PinnedFileHelper::setListVisible(bool visible)
{
    if (m_listVisible != visible) {
        m_listVisible = visible;
        emit listVisibleChanged();
    }
    // Runs also when the visibility did not change: showing the list starts it outside trash mode
    // with no checks left.
    if (m_listVisible && m_trashMode) {
        setTrashMode(false);
        uncheckAll();
    }
}

// Changes only the mode itself. Callers that abandon a selection must also call uncheckAll, as
// cancelTrashMode does.
void PinnedFileHelper::setTrashMode(bool on)
{
    if (m_trashMode == on)
        return;
    m_trashMode = on;
    emit trashModeChanged();
}

void PinnedFileHelper::cancelTrashMode()
{
    if (!m_trashMode)
        return;
    setTrashMode(false);
    uncheckAll();
}

void PinnedFileHelper::uncheckAll()
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row)->checked) {
            m_rows.at(row)->checked = false;
            rowChanged(row);
        }
    }
}

void PinnedFileHelper::markInProgress(const std::function<bool(const PinnedFileHelperModelItem *)> &which)
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (which(m_rows.at(row))) {
            m_rows.at(row)->modificationInProgress = true;
            rowChanged(row);
        }
    }
}

void PinnedFileHelper::rowChanged(int row)
{
    const QModelIndex at = index(row);
    // An empty role list tells the views that any role of the row may have changed.
    emit dataChanged(at, at, {});
}

// Signals only a real change, so repeated calls with the same status cause no extra updates.
void PinnedFileHelper::setLoadingStatus(LoadingStatus status)
{
    if (m_loadingStatus == status)
        return;
    m_loadingStatus = status;
    emit loadingStatusChanged();
}

// Each count signals on its own: going from 3 files and 1 link to 3 and 0 emits only
// linkCountChanged.
void PinnedFileHelper::setCounts(int files, int links)
{
    if (m_fileCount != files) {
        m_fileCount = files;
        emit fileCountChanged();
    }
    if (m_linkCount != links) {
        m_linkCount = links;
        emit linkCountChanged();
    }
}
