// Colour bars through both painting paths of a call tile, rendered in a real
// window with Mesa's software OpenGL and grabbed back.

#include "NPLVideoWindow.h"
#include "VideoModel.h"
#include "VideoTestSupport.h"
#include "YuvVideoItem.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {

// Stores a bar picture in a VideoModel, has a tile show it in a visible window, grabs the window
// and compares the middle of each bar with its source colour. The hardware flag picks the path:
// without it the tile paints its own surface, with it a separate YuvVideoItem takes the frames.
// Tiles larger than the frame are also checked for smooth scaling at one bar edge.
const int frameWidth = 320;
const int frameHeight = 240;
// Rounding in the limited-range conversion and the GPU's 8-bit path.
const int tolerance = 8;
const QString user = QStringLiteral("alice@example.org");

} // namespace

class tst_VideoRendering : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void colourBars_data();
    void colourBars();

private:
    void storeBars(VideoModel &store, VideoModel::FrameType type);
    static QImage grabWhenPainted(QQuickWindow &window);
    static void verifyBlendedEdge(const QImage &grabbed);
};

// Runs once before the tests, and a failure here stops them all. The renderer name can only be
// asked for while a context is current. Insisting on llvmpipe keeps the pixels independent of the
// machine's graphics card.
void tst_VideoRendering::initTestCase()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    QVERIFY(context.create());
    QVERIFY(context.makeCurrent(&surface));
    const QByteArray renderer(reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));
    qInfo() << "OpenGL renderer:" << renderer;
    QVERIFY2(renderer.contains("llvmpipe"), renderer.constData());
}

void tst_VideoRendering::colourBars_data()
{
    QTest::addColumn<bool>("hardware");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("scale"); // the tile's size in frame sizes
    QTest::newRow("painted surface, I420 self-view") << false << int(VideoModel::I420Frame) << 1;
    QTest::newRow("painted surface, RGB32 remote") << false << int(VideoModel::RGB32Frame) << 1;
    QTest::newRow("YUV shader, I420 self-view") << true << int(VideoModel::I420Frame) << 1;
    QTest::newRow("YUV shader, RGB32 remote") << true << int(VideoModel::RGB32Frame) << 1;
    // In a tile of twice the frame size the bars must keep their colours, and the edge between the
    // first two is examined too.
    QTest::newRow("painted surface, I420 in a larger tile") << false << int(VideoModel::I420Frame) << 2;
    QTest::newRow("painted surface, RGB32 in a larger tile") << false << int(VideoModel::RGB32Frame) << 2;
}

void tst_VideoRendering::storeBars(VideoModel &store, VideoModel::FrameType type)
{
    if (type == VideoModel::I420Frame) {
        // The 16 bytes of padding make the stride differ from the width, so a path that takes one
        // for the other shows slanted bars.
        const I420Picture p = barsI420(frameWidth, frameHeight, barColours(), 16);
        store.storeFrame(user, p.y.data(), p.u.data(), p.v.data(), quint32(p.yStride), quint32(p.cStride),
                         quint32(p.cStride), p.width, p.height, type);
    } else {
        // The row length in bytes is passed as the width, 1280 for 320 pixels of 4 bytes, as the
        // store expects for this type.
        const QImage image = barsRgb32(frameWidth, frameHeight, barColours());
        store.storeFrame(user, image.constBits(), nullptr, nullptr, quint32(image.bytesPerLine()), 0, 0,
                         image.bytesPerLine(), image.height(), type);
    }
}

// Returns the last grab even if the picture never came; the caller's comparison of the bars then
// fails with the colours seen. The waits add up to about one second at most.
QImage tst_VideoRendering::grabWhenPainted(QQuickWindow &window)
{
    QImage grabbed;
    // The repaint is queued; a few frames may pass before it shows.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The queued repaint needs the event loop to run before the grab can contain it.
        QCoreApplication::processEvents();
        grabbed = window.grabWindow();
        // The first bar is white; the window starts out black or white-less.
        if (colourDistance(grabbed.pixel(grabbed.width() / 16, grabbed.height() / 2), Qt::white) <= tolerance)
            break;
        QTest::qWait(20);
    }
    return grabbed;
}

void tst_VideoRendering::colourBars()
{
    QFETCH(bool, hardware);
    QFETCH(int, type);
    QFETCH(int, scale);
    const QSizeF tileSize(scale * frameWidth, scale * frameHeight);
    // Set before the tile exists and alive until the test ends. The store also outlives the
    // window, which is declared later and so destroyed first, along with its items.
    TestVideoPreferences prefs(hardware);
    VideoModel store;
    storeBars(store, VideoModel::FrameType(type));

    QQuickWindow window;
    window.resize(tileSize.toSize());
    // Far from white, so the grab loop cannot mistake an empty window for the first bar.
    window.setColor(QColor(128, 64, 32));
    auto *tile = new NPLVideoWindow(window.contentItem());
    tile->setSize(tileSize);
    tile->setVideoModel(&store);
    // The tile has a surface of its own only on the painted path; with hardware on, nothing shows
    // until an item is attached, as happens next.
    QCOMPARE(tile->surface() != nullptr, !hardware);
    if (hardware) {
        auto *item = new YuvVideoItem(window.contentItem());
        item->setSize(tileSize);
        tile->setVideoWindow(item);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    tile->grabAndShowFrame(user);
    const QImage grabbed = grabWhenPainted(window).convertToFormat(QImage::Format_RGB32);
    // A grab is in device pixels, so the tile size is multiplied by the pixel ratio. The sample
    // points below come from the grabbed size for the same reason.
    QCOMPARE(grabbed.size(), tileSize.toSize() * window.effectiveDevicePixelRatio());

    const QVector<QColor> bars = barColours();
    for (int bar = 0; bar < bars.size(); ++bar) {
        // The middle of the bar, away from blended edges. With 8 bars across 320 pixels, bar 0 is
        // sampled at 20 and bar 1 at 60.
        const int x = (2 * bar + 1) * grabbed.width() / (2 * bars.size());
        const QColor seen = grabbed.pixel(x, grabbed.height() / 2);
        QVERIFY2(colourDistance(seen, bars[bar]) <= tolerance,
                 qPrintable(QStringLiteral("bar %1: %2 instead of %3").arg(bar).arg(seen.name(), bars[bar].name())));
    }
    // At scale 1 the edge is a clean step with nothing in between, so the check would fail there.
    if (scale > 1)
        verifyBlendedEdge(grabbed);
}

// A frame scaled up into its tile is scaled smoothly: across the edge of the
// white and the yellow bar the blue falls off over a few pixels instead of
// in one step.
void tst_VideoRendering::verifyBlendedEdge(const QImage &grabbed)
{
    const int edge = grabbed.width() / barColours().size();
    const int row = grabbed.height() / 2;
    QStringList blues;
    int between = 0;
    // Six pixels, three on each side of the edge.
    for (int x = edge - 3; x <= edge + 2; ++x) {
        const int blue = qBlue(grabbed.pixel(x, row));
        blues << QString::number(blue);
        // Adds 1 for each blue value from 9 to 246. White has 255 and yellow 0, so a hard step
        // leaves the count at 0.
        between += blue > tolerance && blue < 255 - tolerance;
    }
    QVERIFY2(between > 0, qPrintable(QStringLiteral("blue across the edge: ") + blues.join(QLatin1Char(' '))));
}

QTEST_MAIN(tst_VideoRendering)
#include "tst_videorendering.moc"
