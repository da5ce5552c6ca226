/*
 * Runs Clipboard against the real platform clipboard and a temporary folder that all the tests of
 * the class share. Text and refusals are checked at once, while copied and pasted images are
 * waited for with the QTRY macros, which keep the event loop turning until the result has arrived.
 * Each paste is followed through the signal that reports the saved file, and the file is then read
 * back from disk.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

QImage sample()
{
    // The single red pixel is off centre in both directions, so a mirrored or turned copy does not
    // compare equal to the sample.
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    image.setPixelColor(1, 2, QColor(250, 0, 0));
    return image;
}

QList<QUrl> urlsOf(const QSignalSpy &spy, int call)
{
    // The signal's argument is a variant that holds the list, so it is unwrapped in two steps.
    return spy.at(call).at(0).value<QVariant>().value<QList<QUrl>>();
}

} // namespace

// The clipboard over the platform's own: text with line separators, images
// copied, and pasted images written to the preview folder on the pool.
class tst_Clipboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void textGoesOutWithLineFeeds();
    void nullImageLeavesTheClipboard();
    void pastedImagesBecomePrivatePngFiles();
    void pasteWithoutImageReportsAnEmptyUrl();
    void unwritableFolderReportsThePlainPath();

private:
    QTemporaryDir m_dir;
};

void tst_Clipboard::init()
{
    // The clipboard belongs to the whole process and keeps what the previous test put there.
    QGuiApplication::clipboard()->clear();
}

void tst_Clipboard::textGoesOutWithLineFeeds()
{
    Clipboard clipboard(m_dir.path());
    clipboard.setText(QStringLiteral("one\u2028two"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
    QCOMPARE(clipboard.text(), QStringLiteral("one\ntwo"));
    // Three letters, one line feed and three letters: the separator is replaced by one character,
    // so the size stays 7.
    QCOMPARE(clipboard.clipboardSize(), 7);
    clipboard.clear();
    QCOMPARE(clipboard.clipboardSize(), 0);
}

void tst_Clipboard::nullImageLeavesTheClipboard()
{
    Clipboard clipboard(m_dir.path());
    clipboard.setText(QStringLiteral("kept"));
    clipboard.copyPreviewableImageToClipboard(QImage());
    QCOMPARE(clipboard.text(), QStringLiteral("kept"));
    QVERIFY(!clipboard.hasImage());
}

void tst_Clipboard::pastedImagesBecomePrivatePngFiles()
{
    Clipboard clipboard(m_dir.path());
    QSignalSpy hasImage(&clipboard, &Clipboard::hasImageChanged);
    QSignalSpy saved(&clipboard, &Clipboard::clipboardImageContentsSavedToFile);
    clipboard.copyPreviewableImageToClipboard(sample());
    QTRY_VERIFY(clipboard.hasImage());
    // Only a lower bound, as the number of change notices for one copy is not fixed here.
    QVERIFY(hasImage.count() >= 1);
    QStringList files;
    for (int paste = 0; paste < 2; ++paste) {
        clipboard.pasteClipboardImage();
        // The spy counts over both rounds, so the first paste must bring it to 1 and the second to
        // 2.
        QTRY_COMPARE(saved.count(), paste + 1);
        const QList<QUrl> urls = urlsOf(saved, paste);
        QCOMPARE(urls.size(), 1);
        QVERIFY(urls.first().isLocalFile());
        const QString path = urls.first().toLocalFile();
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(m_dir.path()).absolutePath());
        QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("Preview_")));
        // The mask keeps the group and other bits for reading and writing; none of them may be
        // set, whatever the owner's bits are.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                                  | QFile::WriteOther), QFile::Permissions());
        // PNG loses no pixels, but the reader may choose another pixel format, and images of
        // different formats can compare unequal; hence the conversion.
        QCOMPARE(QImage(path, "PNG").convertToFormat(QImage::Format_ARGB32), sample());
        files << path;
    }
    // The same image pasted twice must not overwrite the first file, which may still be in use.
    QVERIFY(files.at(0) != files.at(1));
}

void tst_Clipboard::pasteWithoutImageReportsAnEmptyUrl()
{
    Clipboard clipboard(m_dir.path());
    QSignalSpy saved(&clipboard, &Clipboard::clipboardImageContentsSavedToFile);
    clipboard.setText(QStringLiteral("text only"));
    clipboard.pasteClipboardImage();
    QTRY_COMPARE(saved.count(), 1);
    // The failed paste still reports once, with a list holding one empty URL and not an empty
    // list.
    QCOMPARE(urlsOf(saved, 0), QList<QUrl>{QUrl()});
}

void tst_Clipboard::unwritableFolderReportsThePlainPath()
{
    // The parent folders do not exist, so the write fails; saveImage must hand back the path
    // unchanged and create nothing.
    const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/Preview_x.png"));
    QCOMPARE(Clipboard::saveImage(sample(), missing), missing);
    QVERIFY(!QFileInfo::exists(missing));
}

QTEST_MAIN(tst_Clipboard)
#include "tst_Clipboard.moc"
