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

Clipboard::Clipboard(const QString &previewFolder, QObject *parent)
    : QObject(parent), m_clipboard(QGuiApplication::clipboard()), m_previewFolder(previewFolder)
{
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
    const QMimeData *data = m_clipboard->mimeData();
    const bool hasImage = data && data->hasImage();
    if (hasImage == m_hasImage)
        return;
    m_hasImage = hasImage;
    emit hasImageChanged();
}

QString Clipboard::text() const
{
    return m_clipboard->text();
}

QString Clipboard::getClipboardPlainText() const
{
    return m_clipboard->text();
}

void Clipboard::clear()
{
    m_clipboard->clear();
}

int Clipboard::clipboardSize() const
{
    return m_clipboard->text().size();
}

void Clipboard::setText(const QString &text)
{
    m_clipboard->setText(QString(text).replace(QChar(0x2028), QLatin1Char('\n')));
}

void Clipboard::copyPreviewableImageToClipboard(const QImage &image)
{
    if (image.width() == 0 || image.height() == 0) {
        qCDebug(lcClipboard) << "an empty QImage was not copied to the clipboard";
        return;
    }
    m_clipboard->setImage(image);
}

// The image leaves the clipboard here, on the GUI thread; the encoding and
// the write run on the pool. Only the last paste reports.
void Clipboard::pasteClipboardImage()
{
    const QMimeData *data = m_clipboard->mimeData();
    const QVariant imageData = data && data->hasImage() ? data->imageData() : QVariant();
    const QString folder = m_previewFolder;
    m_imageFuture = QtConcurrent::run([imageData, folder]() -> QString {
        if (!imageData.isValid())
            return QString();
        const QString path = QDir(folder).absoluteFilePath(
            QStringLiteral("Preview_") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
        return saveImage(imageData.value<QImage>(), path);
    });
    if (m_imageWatcher.future() != m_imageFuture)
        m_imageWatcher.setFuture(m_imageFuture);
}

QString Clipboard::saveImage(const QImage &image, const QString &path)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG") || !ZemvoPrivateFiles::writePrivateFile(path, png)) {
        qCDebug(lcClipboard) << "could not save file";
        return path;
    }
    return QUrl::fromLocalFile(path).toString();
}

void Clipboard::saveClipboardImgToTempFileFinished()
{
    m_savedImageUrl = m_imageFuture.resultCount() > 0 ? m_imageFuture.result() : QString();
    emit clipboardImageContentsSavedToFile(QVariant::fromValue(QList<QUrl>{QUrl(m_savedImageUrl)}));
}
