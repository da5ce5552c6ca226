// The screen chooser's providers on a real X server: the screen and the
// shown windows as thumbnails that fit 250 x 150 with their aspect ratio,
// the window titles and handles aligned with them, the call window left
// out, and image requests that name no thumbnail answered with nothing.
#include "AppCaptureImageProvider.h"
#include "ScreenCaptureImageProvider.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A plain window of one colour.
class ColourWindow : public QRasterWindow
{
public:
    // Each window starts at the same frame position, so a test that shows two has to move one of
    // them or they overlap.
    ColourWindow(const QString &title, QColor colour, QSize size) : m_colour(colour)
    {
        setTitle(title);
        resize(size);
        setFramePosition(QPoint(40, 40));
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_colour); }

private:
    QColor m_colour;
};

// Gives the first index with that title, or -1. Indexes belong to the provider's current list and
// have to be looked up again after a refresh.
int indexNamed(const AppCaptureImageProvider &provider, const QString &name)
{
    for (int i = 0; i < provider.numImages(); ++i)
        if (provider.name(i) == name)
            return i;
    return -1;
}

// Counts distinct pixel values. A null image has no rows or columns and gives 0, so a check for
// more than one colour also rejects a missing thumbnail.
int colours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The tighter side decides: 400 x 200 becomes 250 x 125, since filling the height of 150 would
// need a width of 300.
bool fitsWithAspect(QSize thumbnail, QSize original)
{
    const QSize expected = original.scaled(250, 150, Qt::KeepAspectRatio);
    return thumbnail == expected;
}

} // namespace

class tst_CaptureThumbnails : public QObject
{
    Q_OBJECT

private slots:
    void windowsAreListedWithoutTheCallWindow();
    void theScreenIsListed();
    void requestsThatNameNoThumbnail_data();
    void requestsThatNameNoThumbnail();
};

void tst_CaptureThumbnails::windowsAreListedWithoutTheCallWindow()
{
    ColourWindow shared(QStringLiteral("Quarterly plan – draft"), Qt::red, QSize(400, 200));
    ColourWindow call(QStringLiteral("Call"), Qt::blue, QSize(300, 300));
    call.setFramePosition(QPoint(600, 400)); // apart: each shows whole
    shared.show();
    call.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shared));
    QVERIFY(QTest::qWaitForWindowExposed(&call));

    AppCaptureImageProvider provider;
    // Set ahead of the first refresh, so that no list is ever built with the call window in it.
    provider.setExcludedWindow(&call);
    QSignalSpy counted(&provider, &AppCaptureImageProvider::numImagesChanged);
    // Kept outside the lambda so that the checks below use the index and picture of the refresh
    // that succeeded.
    int index = -1;
    QImage thumbnail;
    // Until the X server shows the painted window.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Exposure does not mean that the paint has reached the server, so each try takes new
            // pictures and looks the title up again.
            provider.refresh();
            index = indexNamed(provider, shared.title());
            QSize size;
            // The image id is the index written as decimal text. A title not found yet gives a
            // null image and another try.
            thumbnail = index < 0 ? QImage() : provider.requestImage(QString::number(index), &size, QSize());
            return !thumbnail.isNull() && thumbnail.pixelColor(thumbnail.rect().center()) == QColor(Qt::red);
        }(),
        30000);
    QVERIFY(counted.count() >= 2); // emptied, then filled
    QCOMPARE(provider.id(index), qulonglong(shared.winId()));
    QVERIFY2(fitsWithAspect(thumbnail.size(), QSize(400, 200)), qPrintable(QString::number(thumbnail.width())));
    QCOMPARE(indexNamed(provider, call.title()), -1);
    // Comparing handles as well catches the call window if it were listed under another title.
    for (int i = 0; i < provider.numImages(); ++i)
        QVERIFY(provider.id(i) != qulonglong(call.winId()));
    // The indexes just outside the list, -1 and the count, give a zero handle or an empty name.
    QCOMPARE(provider.id(-1), 0ull);
    QCOMPARE(provider.id(provider.numImages()), 0ull);
    QCOMPARE(provider.name(provider.numImages()), QString());

    // A requested size is given exactly.
    QSize size;
    // 50 x 40 does not keep the window's 2:1 shape, so an exact result shows that the requested
    // size wins over the aspect ratio. The size written back is still that of the unscaled
    // thumbnail, 250 x 125.
    const QImage scaled = provider.requestImage(QString::number(index), &size, QSize(50, 40));
    QCOMPARE(scaled.size(), QSize(50, 40));
    QCOMPARE(size, thumbnail.size());
}

// The screen's thumbnail shows what is on it (a window over the root).
void tst_CaptureThumbnails::theScreenIsListed()
{
    // A bare root may be one flat colour; the green window gives the screen's picture a second one
    // to wait for.
    ColourWindow shown(QStringLiteral("On the screen"), Qt::green, QSize(500, 500));
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    ScreenCaptureImageProvider provider;
    QVERIFY(provider.screenCaptureAccess());
    provider.refresh();
    QCOMPARE(provider.numImages(), 1);
    // Zero is the handle of the one screen and also the answer for an index past the end, so it
    // cannot tell the two apart.
    QCOMPARE(provider.screenId(0), 0ull);
    QCOMPARE(provider.screenId(1), 0ull);
    QSize size;
    QImage thumbnail = provider.requestImage(QStringLiteral("0"), &size, QSize());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            provider.refresh();
            thumbnail = provider.requestImage(QStringLiteral("0"), &size, QSize());
            return colours(thumbnail) > 1;
        }(),
        30000);
    // The geometry is in device-independent pixels and the thumbnail comes from real ones, hence
    // the multiplication by the pixel ratio.
    QVERIFY(fitsWithAspect(thumbnail.size(), QGuiApplication::primaryScreen()->geometry().size() *
                                                 QGuiApplication::primaryScreen()->devicePixelRatio()));
}

void tst_CaptureThumbnails::requestsThatNameNoThumbnail_data()
{
    QTest::addColumn<QString>("id");
    // Relies on fewer than eight windows being listed, or 7 would be a valid index for the window
    // provider.
    QTest::newRow("past the end") << QStringLiteral("7");
    QTest::newRow("negative") << QStringLiteral("-1");
    QTest::newRow("not a number") << QStringLiteral("first");
    QTest::newRow("empty") << QString();
}

void tst_CaptureThumbnails::requestsThatNameNoThumbnail()
{
    QFETCH(QString, id);
    ScreenCaptureImageProvider screens;
    AppCaptureImageProvider windows;
    screens.refresh();
    windows.refresh();
    // A size that no thumbnail can have, so any write to it by a failed request shows up.
    QSize size(-5, -5);
    QVERIFY(screens.requestImage(id, &size, QSize()).isNull());
    QVERIFY(windows.requestImage(id, &size, QSize(20, 20)).isNull());
    QCOMPARE(size, QSize(-5, -5));
}

QTEST_MAIN(tst_CaptureThumbnails)
#include "tst_capturethumbnails.moc"
