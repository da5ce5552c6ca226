/*
 * Mirrors the state of the system clipboard in a property and moves text and images between it and
 * the message entry. A paste runs in two steps: pasteClipboardImage() reads the image and starts a
 * pool task, and when that task ends the watcher calls saveClipboardImgToTempFileFinished(), which
 * announces the file. The two steps share m_imageFuture, which a newer paste replaces. Without a
 * GUI clipboard m_clipboard stays null, and the methods that use it check for that.
 */
#include "Clipboard.h"

#include "ZemvoPrivateFiles.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

Q_LOGGING_CATEGORY(lcClipboard, "zemvo.clipboard")

namespace {

// Only a GUI application has a clipboard; a program without one (the
// headless runtime, its tests) gets none and every call does nothing.
QClipboard *guiClipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

// Reads the current content first, so hasImage is right before the first dataChanged. Without a
// clipboard the watcher stays unconnected too, so a paste then ends with no signal.
Clipboard::Clipboard(const QString &previewFolder, QObject *parent)
    : QObject(parent), m_clipboard(guiClipboard()), m_previewFolder(previewFolder)
{
    if (!m_clipboard)
        return;
    const QMimeData *data = m_clipboard->mimeData();
    m_hasImage = data && data->hasImage();
    if (m_hasImage)
        emit hasImageChanged();
    connect(m_clipboard, &QClipboard::dataChanged, this, &Clipboard::updateHasImage);
    connect(&m_imageWatcher, &QFutureWatcher<QString>::finished, this,
            &Clipboard::saveClipboardImgToTempFileFinished);
}

void Clipboard::updateHasImage()
{
    if (!m_clipboard)
        return;
    const QMimeData *data = m_clipboard->mimeData();
    const bool hasImage = data && data->hasImage();
    // dataChanged also comes when one text replaces another; the signal goes out just when the
    // answer flips.
    if (hasImage == m_hasImage)
        return;
    m_hasImage = hasImage;
    emit hasImageChanged();
}

QString Clipboard::text() const
{
    return m_clipboard ? m_clipboard->text() : QString();
}

QString Clipboard::getClipboardPlainText() const
{
    return text();
}

void Clipboard::clear()
{
    if (m_clipboard)
        m_clipboard->clear();
}

int Clipboard::clipboardSize() const
{
    return int(text().size());
}

void Clipboard::setText(const QString &text)
{
    // replace() edits in place, hence the copy of the const argument.
    if (m_clipboard)
        m_clipboard->setText(QString(text).replace(QChar(0x2028), QLatin1Char('\n')));
}

void Clipboard::copyPreviewableImageToClipboard(const QImage &image)
{
    if (image.width() == 0 || image.height() == 0) {
        qCDebug(lcClipboard) << "an empty QImage was not copied to the clipboard";
        return;
    }
    if (m_clipboard)
        m_clipboard->setImage(image);
}

// The image leaves the clipboard here, on the GUI thread; the encoding and
// the write run on the pool. Only the last paste reports.
void Clipboard::pasteClipboardImage()
{
    const QMimeData *data = m_clipboard ? m_clipboard->mimeData() : nullptr;
    const QVariant imageData = data && data->hasImage() ? data->imageData() : QVariant();
    const QString folder = m_previewFolder;
    // The task captures copies of the image and the folder, not `this`, so it can outlive the
    // object.
    m_imageFuture = QtConcurrent::run([imageData, folder]() -> QString {
        if (!imageData.isValid())
            return QString();
        const QString path = QDir(folder).absoluteFilePath(
            QStringLiteral("Preview_") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
        return saveImage(imageData.value<QImage>(), path);
    });
    // setFuture() makes the watcher drop the future it followed before, so an overtaken paste
    // still writes its file but is not announced.
    if (m_imageWatcher.future() != m_imageFuture)
        m_imageWatcher.setFuture(m_imageFuture);
}

QString Clipboard::saveImage(const QImage &image, const QString &path)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The order matters: the image is encoded in memory first, and a failed encoding stops the
    // chain before a file is written.
    if (image.isNull() || !image.save(&buffer, "PNG") || !ZemvoPrivateFiles::writePrivateFile(path, png)) {
        qCDebug(lcClipboard) << "could not save file";
        return path;
    }
    return QUrl::fromLocalFile(path).toString();
}

void Clipboard::saveClipboardImgToTempFileFinished()
{
    // A future without a result, as before the first paste, gives an empty string. The signal
    // still goes out then, with one empty QUrl in the list.
    m_savedImageUrl = m_imageFuture.resultCount() > 0 ? m_imageFuture.result() : QString();
    emit clipboardImageContentsSavedToFile(QVariant::fromValue(QList<QUrl>{QUrl(m_savedImageUrl)}));
}
