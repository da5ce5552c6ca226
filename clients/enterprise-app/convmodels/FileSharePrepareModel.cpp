/*
 * Stages a batch in two steps: overLimit checks the sizes first, and addFiles appends rows after
 * that, so a refused batch leaves the model as it was. Previews are kept apart from the rows:
 * previewId puts the picture into the image provider and the row holds just an id. The provider is
 * created with the model and can pass to another owner through takeImageProvider, yet the model
 * goes on adding pictures to it. Edits come in by role name through updateData, which also
 * announces an accepted file.
 */
#include "FileSharePrepareModel.h"

#include "EnvironmentMgr.h"
#include "ZemvoImageProvider.h"

#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QRandomGenerator>

namespace {

const QStringList kPreviewTypes = {QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                   QStringLiteral("image/bmp"), QStringLiteral("image/gif")};

} // namespace

FileSharePrepareModel::FileSharePrepareModel(QObject *parent)
    : QAbstractListModel(parent), m_imageProvider(new ZemvoImageProvider),
      m_previewSeed(QRandomGenerator::global()->generate())
{
    m_imageProvider->setDefaultImage(QStringLiteral(":/images/mimeicons/FILE_icon_100x100.png"));
}

FileSharePrepareModel::~FileSharePrepareModel()
{
    // Once taken, the provider belongs to its new owner; deleting it here as well would free it
    // twice.
    if (!m_providerTaken)
        delete m_imageProvider;
}

ZemvoImageProvider *FileSharePrepareModel::takeImageProvider()
{
    m_providerTaken = true;
    return m_imageProvider;
}

// A list: the items have no children (views would otherwise see an
// endless tree).
int FileSharePrepareModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant FileSharePrepareModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return QVariant();
    const FileSharePrepareItem &item = m_items.at(index.row());
    switch (role) {
    // The name in the URL with percent codes decoded; it stays the same when the user renames the
    // file.
    case FileNameRole: return item.url.fileName(QUrl::FullyDecoded);
    case NewFileNameRole: return item.newFileName;
    case CommentsRole: return item.comments;
    case ImageRole: return item.image;
    case ConvoRole: return item.convo;
    case AcceptedRole: return item.accepted;
    default: return QVariant();
    }
}

QHash<int, QByteArray> FileSharePrepareModel::roleNames() const
{
    // updateData compares against these same strings, so renaming an editable role means changing
    // both places.
    return {{FileNameRole, "fileName"}, {NewFileNameRole, "newFileNameFile"}, {CommentsRole, "comments"},
            {ImageRole, "image"},       {ConvoRole, "convo"},                 {AcceptedRole, "accepted"}};
}

bool FileSharePrepareModel::overLimit(const QList<QUrl> &urls) const
{
    const EnvironmentMgr *environment = EnvironmentMgr::instance();
    const QVariant limitValue = environment ? environment->maxUploadSize() : QVariant();
    // No environment, no value, zero and a negative value all mean no limit. A file of exactly the
    // limit passes.
    const qint64 limit = limitValue.isNull() ? 0 : limitValue.toLongLong();
    if (limit <= 0)
        return false;
    for (const QUrl &url : urls) {
        const qint64 size = QFileInfo(url.toLocalFile()).size();
        qDebug() << "file size " << size;
        if (limit < size) {
            qDebug().noquote() << "Aborting upload, this file is larger than maximum " << limit << " bytes allowed.";
            return true;
        }
    }
    return false;
}

bool FileSharePrepareModel::addFiles(const QList<QUrl> &urls, bool fromClipboard)
{
    if (overLimit(urls))
        return false;
    // An empty batch succeeds, and must leave before beginInsertRows, whose last row would
    // otherwise lie before its first.
    if (urls.isEmpty())
        return true;
    const QMimeDatabase mimes;
    // The range is inclusive: two URLs added to three rows become rows 3 to 4.
    beginInsertRows(QModelIndex(), count(), count() + int(urls.size()) - 1);
    for (const QUrl &url : urls) {
        FileSharePrepareItem item;
        item.url = url;
        item.newFileName = url.fileName(QUrl::FullyDecoded);
        item.mimeType = mimes.mimeTypeForUrl(url);
        qDebug() << "Mime type:" << item.mimeType.name();
        item.image = previewId(url, item.mimeType);
        qDebug() << "Preview:" << item.image;
        if (fromClipboard)
            item.setNewFileName(QStringLiteral("clipboard.png"));
        m_items.append(item);
    }
    endInsertRows();
    return true;
}

// A preview 100 high, or 500 wide for a wide picture; a PDF's icon; else
// the provider's default file icon.
QString FileSharePrepareModel::previewId(const QUrl &url, const QMimeType &type)
{
    if (kPreviewTypes.contains(type.name())) {
        const QImage loaded(url.toLocalFile());
        // A file with an image type that cannot be decoded falls back to the default icon.
        if (loaded.isNull())
            return ZemvoImageProvider::kDefaultId;
        // The fast pass to a height of 500 leaves the smooth pass less to do for a large picture:
        // 1600 x 800 becomes 1000 x 500, then 200 x 100.
        QImage preview = loaded.scaledToHeight(m_maxPreviewWidth, Qt::FastTransformation)
                             .scaledToHeight(m_previewHeight, Qt::SmoothTransformation);
        // 4000 x 400 would come out as 1000 x 100, so it is scaled from the loaded picture to 500
        // x 50 instead.
        if (preview.width() > m_maxPreviewWidth)
            preview = loaded.scaledToWidth(m_maxPreviewWidth, Qt::SmoothTransformation);
        // The seed moves on with each preview, so staging the same URL again normally gives a new
        // id rather than the earlier one.
        const QString id = QString::number(qHash(url, m_previewSeed++));
        m_imageProvider->addImage(id, preview);
        return id;
    }
    if (type.name() == QLatin1String("application/pdf")) {
        const QString id = QStringLiteral("application_pdf");
        m_imageProvider->addImageFile(id, QStringLiteral(":/images/mimeicons/PDF_icon_100x100.png"));
        return id;
    }
    return ZemvoImageProvider::kDefaultId;
}

void FileSharePrepareModel::clearItems()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
}

QVariant FileSharePrepareModel::get(int index, const QString &role) const
{
    // An unknown role name gives -1 and so an invalid value; a row out of range gives an invalid
    // index, which data() answers the same way.
    const int number = roleNames().key(role.toUtf8(), -1);
    return number < 0 ? QVariant() : data(this->index(index, 0), number);
}

void FileSharePrepareModel::updateData(int index, const QString &role, const QVariant &value)
{
    if (index < 0 || index >= count())
        return;
    FileSharePrepareItem &item = m_items[index];
    if (role == QLatin1String("newFileNameFile")) {
        item.setNewFileName(value.toString());
    } else if (role == QLatin1String("comments")) {
        item.comments = value.toString();
    } else if (role == QLatin1String("convo")) {
        item.convo = value.toString();
    } else if (role == QLatin1String("accepted")) {
        item.accepted = value.toBool();
        // The signal takes the item by value, so a receiver keeps its own copy even if it clears
        // the model. Setting false is just recorded.
        if (item.accepted)
            emit uploadAccepted(item);
    } else {
        qDebug().noquote() << "FileSharePrepareModel::updateData this role " + role + " does not exist";
        return;
    }
    const QModelIndex changed = this->index(index, 0);
    emit dataChanged(changed, changed);
}
