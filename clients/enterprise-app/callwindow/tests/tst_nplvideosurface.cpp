// The painted video path: where a frame lands in its item (aspect fit),
// how rotation and mirroring turn it, the I420 conversion and its content
// area, the black frame on clear, and a frame of the wrong format. Painting
// goes through QPainter into an image, as the video window does.

#include "NPLVideoSurface.h"
#include "NPLVideoWindow.h"
#include "VideoTestSupport.h"

#include <QPainter>
#include <QQuickItem>
#include <QVideoSurfaceFormat>
#include <QtTest>

namespace {

// The canvas background. A frame's outer pixels have to differ clearly from it, or paintedArea()
// reports too small a rectangle.
const QColor marker(10, 200, 30);

// The canvas has the item's size and the painter is not shifted, so canvas coordinates are item
// coordinates.
QImage paintInto(NPLVideoSurface &surface, QQuickItem &item)
{
    QImage canvas(int(item.width()), int(item.height()), QImage::Format_RGB32);
    canvas.fill(marker);
    QPainter painter(&canvas);
    surface.paintFrame(&painter);
    return canvas;
}

// The pixels the frame covered: those far from the marker colour.
QRect paintedArea(const QImage &canvas)
{
    // Starts as a null rectangle, which uniting ignores. An untouched canvas therefore returns
    // QRect(), and otherwise the result is the bounding box of the painted pixels, holes included.
    QRect area;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (colourDistance(canvas.pixel(x, y), marker) > 100)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Four different corners tell every quarter turn and its mirror image apart. The size should be
// even, or the last row and column stay unfilled.
QImage quadrants(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int half = size / 2;
    painter.fillRect(0, 0, half, half, Qt::red);
    painter.fillRect(half, 0, half, half, Qt::green);
    painter.fillRect(0, half, half, half, Qt::blue);
    painter.fillRect(half, half, half, half, Qt::white);
    return image;
}

// Callers pass temporaries that are gone before paintInto() runs, so the tests depend on the
// surface not reading these bits again at paint time.
void presentImage(NPLVideoSurface &surface, const QImage &image, int angle = 0)
{
    surface.presentRgb32Frame(image.constBits(), image.bytesPerLine(), image.width(), image.height(), angle);
}

} // namespace

// The tests share one item, whose size decides where a frame lands, and each makes its own surface
// on it. A frame shows only after reveal(), so the painting tests call that before they look at
// the canvas.
class tst_NPLVideoSurface : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void aspectFit_data();
    void aspectFit();
    void rotationAndMirror_data();
    void rotationAndMirror();
    void windowAspectRatio_data();
    void windowAspectRatio();
    void i420ContentArea();
    void oddI420Sizes_data();
    void oddI420Sizes();
    void dimensionsOnlyOnResize();
    void clearShowsBlack_data();
    void clearShowsBlack();
    void wrongFormatStops();
    void nothingPaintsUntilRevealed();

private:
    QQuickItem item;
};

// Qt Test runs this before each data row as well as each test, so a size set by one row does not
// leak into the next. At 64 x 64 a quadrants(64) picture is painted without scaling.
void tst_NPLVideoSurface::init()
{
    item.setSize(QSizeF(64, 64));
    item.setRotation(0);
}

void tst_NPLVideoSurface::aspectFit_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("itemSize");
    QTest::addColumn<QRect>("painted");
    // 640 x 360 is halved to 320 x 180, which leaves 140 rows free, 70 above and 70 below.
    QTest::newRow("landscape in a square") << QSize(640, 360) << QSize(320, 320) << QRect(0, 70, 320, 180);
    QTest::newRow("portrait in a square") << QSize(360, 640) << QSize(320, 320) << QRect(70, 0, 180, 320);
    QTest::newRow("square in landscape") << QSize(100, 100) << QSize(300, 200) << QRect(50, 0, 200, 200);
    QTest::newRow("exact fit") << QSize(160, 90) << QSize(160, 90) << QRect(0, 0, 160, 90);
    // Five free columns are split as 15 - 10 = 5, 5 / 2 = 2, so the odd column ends up on the
    // right.
    QTest::newRow("odd free space truncates") << QSize(10, 10) << QSize(15, 10) << QRect(2, 0, 10, 10);
}

void tst_NPLVideoSurface::aspectFit()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, itemSize);
    QFETCH(QRect, painted);
    item.setSize(itemSize);
    NPLVideoSurface surface(&item);
    QImage white(frame, QImage::Format_RGB32);
    white.fill(Qt::white);
    surface.reveal();
    presentImage(surface, white);
    QCOMPARE(paintedArea(paintInto(surface, item)), painted);
}

void tst_NPLVideoSurface::rotationAndMirror_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("mirrored");
    // Top left, top right, bottom left, bottom right.
    QTest::addColumn<QVector<QColor>>("corners");
    using C = QVector<QColor>;
    const QColor r = Qt::red, g = Qt::green, b = Qt::blue, w = Qt::white;
    QTest::newRow("0") << 0 << false << C{r, g, b, w};
    QTest::newRow("0 mirrored") << 0 << true << C{g, r, w, b};
    // The turn is clockwise: blue comes up from the bottom left to the top left, and red moves to
    // the top right.
    QTest::newRow("90") << 90 << false << C{b, r, w, g};
    // Mirroring swaps left and right after the turn: b r over w g becomes r b over g w. Mirroring
    // first would give w g over b r.
    QTest::newRow("90 mirrored") << 90 << true << C{r, b, g, w};
    QTest::newRow("180") << 180 << false << C{w, b, g, r};
    QTest::newRow("180 mirrored") << 180 << true << C{b, w, r, g};
    QTest::newRow("270") << 270 << false << C{g, w, r, b};
    QTest::newRow("270 mirrored") << 270 << true << C{w, g, b, r};
}

void tst_NPLVideoSurface::rotationAndMirror()
{
    QFETCH(int, angle);
    QFETCH(bool, mirrored);
    QFETCH(QVector<QColor>, corners);
    NPLVideoSurface surface(&item);
    surface.setMirrored(mirrored);
    surface.reveal();
    presentImage(surface, quadrants(64), angle);
    const QImage canvas = paintInto(surface, item);
    // The centres of the 32-pixel quadrants, away from the borders where scaling could blend two
    // colours.
    const QPoint probes[] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(QColor(canvas.pixel(probes[i])), corners[i]);
}

void tst_NPLVideoSurface::windowAspectRatio_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<qreal>("rotation");
    QTest::addColumn<float>("ratio");
    QTest::newRow("landscape") << 640 << 360 << 0.0 << 1.7777778f;
    // A quarter turn swaps the sides, so the ratio is 360 / 640 = 0.5625; a half turn leaves it at
    // 640 / 360.
    QTest::newRow("turned a quarter") << 640 << 360 << 90.0 << 0.5625f;
    QTest::newRow("upside down") << 640 << 360 << 180.0 << 1.7777778f;
    QTest::newRow("three quarters") << 640 << 360 << 270.0 << 0.5625f;
    // A height of zero cannot be divided by, and the ratio stays 1.
    QTest::newRow("no height") << 640 << 0 << 0.0 << 1.0f;
}

void tst_NPLVideoSurface::windowAspectRatio()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(qreal, rotation);
    QFETCH(float, ratio);
    // Selects software rendering, and is declared before the window so that it outlives it.
    TestVideoPreferences prefs(false);
    NPLVideoWindow window;
    window.setRotation(rotation);
    QSignalSpy changed(&window, &NPLVideoWindow::aspectRatioChanged);
    window.calculateAspectRatio(width, height);
    QVERIFY(qFuzzyCompare(window.aspectRatio(), ratio));
    // The window starts at a ratio of 1, so a result of 1 is no change and emits nothing.
    // Repeating the same size below must not emit again either.
    QCOMPARE(changed.count(), ratio == 1.0f ? 0 : 1);
    window.calculateAspectRatio(width, height);
    QCOMPARE(changed.count(), ratio == 1.0f ? 0 : 1);
}

void tst_NPLVideoSurface::i420ContentArea()
{
    item.setSize(QSizeF(8, 8));
    NPLVideoSurface surface(&item);
    const I420Picture white = barsI420(8, 8, {Qt::white});
    surface.reveal();
    // The frame is 8 x 8 and its content 4 x 4. Centred, that covers 2 to 5 on each axis, so (4,
    // 4) lies inside while (1, 4) is just left of it. All samples are white, so black there comes
    // from the content area and not from the picture.
    surface.presentI420Frame(white.y.data(), white.u.data(), white.v.data(), quint32(white.yStride),
                             quint32(white.cStride), quint32(white.cStride), 8, 8, 4, 4);
    const QImage canvas = paintInto(surface, item);
    QCOMPARE(QColor(canvas.pixel(4, 4)), QColor(Qt::white));
    QCOMPARE(QColor(canvas.pixel(0, 0)), QColor(Qt::black));
    QCOMPARE(QColor(canvas.pixel(7, 7)), QColor(Qt::black));
    QCOMPARE(QColor(canvas.pixel(1, 4)), QColor(Qt::black));
}

void tst_NPLVideoSurface::oddI420Sizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1x1") << 1 << 1;
    // I420 halves the chroma planes and rounds up: 5 x 3 pixels have 3 x 2 chroma samples, and the
    // last column and row use samples of their own.
    QTest::newRow("5x3") << 5 << 3;
    QTest::newRow("3x7") << 3 << 7;
    QTest::newRow("17x9") << 17 << 9;
}

void tst_NPLVideoSurface::oddI420Sizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    item.setSize(QSizeF(width, height));
    NPLVideoSurface surface(&item);
    // Red all the way to the last chroma row and column.
    const I420Picture red = barsI420(width, height, {Qt::red});
    surface.reveal();
    surface.presentI420Frame(red.y.data(), red.u.data(), red.v.data(), quint32(red.yStride), quint32(red.cStride),
                             quint32(red.cStride), width, height, width, height);
    const QImage canvas = paintInto(surface, item);
    // The bottom right pixel depends on the last chroma sample. A small distance is allowed
    // because the conversion to YUV and back rounds.
    QVERIFY(colourDistance(canvas.pixel(width - 1, height - 1), Qt::red) <= 8);
}

void tst_NPLVideoSurface::dimensionsOnlyOnResize()
{
    NPLVideoSurface surface(&item);
    QSignalSpy dimensions(&surface, &NPLVideoSurface::dimensionsChanged);
    QSignalSpy presented(&surface, &NPLVideoSurface::presentFrame);
    presentImage(surface, quadrants(16));
    presentImage(surface, quadrants(16));
    presentImage(surface, quadrants(32));
    // The first frame counts as a resize and the second has the same size, so three frames give
    // two size signals, while presentFrame comes for each.
    QCOMPARE(dimensions.count(), 2);
    QCOMPARE(dimensions.at(0), (QVariantList{16, 16}));
    QCOMPARE(dimensions.at(1), (QVariantList{32, 32}));
    QCOMPARE(presented.count(), 3);
}

void tst_NPLVideoSurface::clearShowsBlack_data()
{
    QTest::addColumn<int>("preferences"); // 0 none, 1 software, 2 hardware
    QTest::addColumn<bool>("cleared");
    QTest::newRow("software rendering") << 1 << true;
    QTest::newRow("hardware rendering") << 2 << false;
    QTest::newRow("no preferences") << 0 << false;
}

void tst_NPLVideoSurface::clearShowsBlack()
{
    QFETCH(int, preferences);
    QFETCH(bool, cleared);
    // Held by pointer so that the row without preferences has no such object at all; it lives
    // until the test ends.
    std::unique_ptr<TestVideoPreferences> prefs;
    if (preferences > 0)
        prefs = std::make_unique<TestVideoPreferences>(preferences == 2);
    item.setSize(QSizeF(180, 180));
    NPLVideoSurface surface(&item);
    surface.reveal();
    // Fitted into 180 x 180 this frame covers only 180 x 135, with 22 rows free above. Black over
    // the whole item later shows that the frame was replaced and not just recoloured.
    QImage white(64, 48, QImage::Format_RGB32);
    white.fill(Qt::white);
    presentImage(surface, white);
    // Attached after the white frame, so it counts only what clear() emits. The black frame has
    // another size, yet no new dimensions are announced.
    QSignalSpy dimensions(&surface, &NPLVideoSurface::dimensionsChanged);
    surface.clear();
    const QImage canvas = paintInto(surface, item);
    if (cleared) {
        // A black frame of at least 180 x 180 fills the whole item.
        QCOMPARE(paintedArea(canvas), QRect(0, 0, 180, 180));
        QCOMPARE(QColor(canvas.pixel(90, 90)), QColor(Qt::black));
    } else {
        // Without software rendering clear() leaves the last frame in place.
        QCOMPARE(QColor(canvas.pixel(90, 90)), QColor(Qt::white));
    }
    QCOMPARE(dimensions.count(), 0);
}

void tst_NPLVideoSurface::wrongFormatStops()
{
    NPLVideoSurface surface(&item);
    // Goes through the QAbstractVideoSurface calls, start() and present(), which check the format
    // of each frame.
    QVERIFY(surface.start(QVideoSurfaceFormat(QSize(16, 16), QVideoFrame::Format_RGB32)));
    QVERIFY(surface.isActive());
    QVERIFY(surface.present(QVideoFrame(QImage(16, 16, QImage::Format_RGB32))));
    // 256 luma bytes and twice 64 chroma bytes make 384, with 16 bytes to a luma line.
    QVideoFrame yuv(16 * 16 * 3 / 2, QSize(16, 16), 16, QVideoFrame::Format_YUV420P);
    QVERIFY(!surface.present(yuv));
    QCOMPARE(surface.error(), QAbstractVideoSurface::IncorrectFormatError);
    // The refused frame also ends the session; a caller has to start the surface again before
    // presenting more.
    QVERIFY(!surface.isActive());
}

void tst_NPLVideoSurface::nothingPaintsUntilRevealed()
{
    NPLVideoSurface surface(&item);
    presentImage(surface, quadrants(64));
    QCOMPARE(paintedArea(paintInto(surface, item)), QRect());
    // No new frame is presented here: the one that arrived while hidden was kept and shows as soon
    // as the surface is revealed.
    surface.reveal();
    QCOMPARE(paintedArea(paintInto(surface, item)), QRect(0, 0, 64, 64));
}

QTEST_GUILESS_MAIN(tst_NPLVideoSurface)
#include "tst_nplvideosurface.moc"
