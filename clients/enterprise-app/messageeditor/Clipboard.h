#pragma once

// The system clipboard for QML ("clipboard"): text in and out, clearing,
// copying an image, and pasting an image into the message entry. A pasted
// image is encoded as PNG and written, private to the user, to the preview
// folder on a pool thread; the file's URL then goes out as if the file had
// been dropped on the window. The clipboard is touched on the GUI thread
// only.

#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QVariant>

class QClipboard;

class Clipboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged)
public:
    // Pasted images go to `previewFolder`.
    explicit Clipboard(const QString &previewFolder, QObject *parent = nullptr);

    bool hasImage() const { return m_hasImage; }

    Q_INVOKABLE QString text() const;
    Q_INVOKABLE QString getClipboardPlainText() const;
    Q_INVOKABLE void clear();
    Q_INVOKABLE int clipboardSize() const;
    Q_INVOKABLE void pasteClipboardImage();
    Q_INVOKABLE void copyPreviewableImageToClipboard(const QImage &image);

    // The image as the paste writes it: the file's URL, or the bare path
    // when it could not be written. Any thread.
    static QString saveImage(const QImage &image, const QString &path);

public slots:
    // Line separators go to the clipboard as line feeds.
    void setText(const QString &text);
    void saveClipboardImgToTempFileFinished();

signals:
    void hasImageChanged();
    // A list of one QUrl, the saved file.
    void clipboardImageContentsSavedToFile(const QVariant &url);

private:
    void updateHasImage();

    QClipboard *m_clipboard = nullptr;
    QString m_previewFolder;
    bool m_hasImage = false;
    QFutureWatcher<QString> m_imageWatcher;
    QFuture<QString> m_imageFuture;
    QString m_savedImageUrl;
};
