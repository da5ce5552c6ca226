// The YUV video item without a GPU: what it keeps of each frame, its
// signals, the placeholder, and that every upload it hands the render thread
// stays inside the buffers it copied (odd sizes and short strides under
// ASan). Also how a video window routes each frame type to the item.

#include "I420Layout.h"
#include "NPLVideoWindow.h"
#include "VideoModel.h"
#include "VideoTestSupport.h"
#include "YuvPlanes.h"
#include "YuvVideoItem.h"

#include <QtTest>

namespace {

// Frames are set on a YuvVideoItem that is in no window, and the tests then look at the planes it
// would hand to the render thread. copiedPlanes() takes the upload description and the buffer
// capacities together under the planes' mutex; uploadFits() and allBytes() then judge sizes and
// contents. Such a snapshot describes one moment, so the tests take a new one after each
// setFrame() or clear(). The last test puts a VideoModel and an NPLVideoWindow in front of the
// item.
struct Copied
{
    YuvPlanes::Upload upload;
    qint64 capacity[3];
};

// Both parts are read under one lock, which is held until the return value is built, so the sizes
// and the capacities belong to the same frame.
Copied copiedPlanes(const YuvVideoItem &item)
{
    YuvPlanes &planes = *item.planeStore();
    QMutexLocker lock(&planes.mutex());
    return {planes.uploadLocked(), {planes.capacityLocked(0), planes.capacityLocked(1), planes.capacityLocked(2)}};
}

// The bytes a GL upload with this row length reads.
qint64 bytesRead(const YuvPlanes::Plane &plane)
{
    // The last row counts only up to its width: 9 rows of width 7 at stride 10 read 10 * 8 + 7 =
    // 87 bytes, not 90. The product is 64-bit so that large planes do not overflow an int.
    return qint64(plane.stride) * (plane.rows - 1) + plane.width;
}

// Checks each plane against the capacity of the same index, so the order y, u, v must match the
// one in copiedPlanes(). A zero or short stride fails even when the byte count would fit.
bool uploadFits(const Copied &copied)
{
    const YuvPlanes::Plane *planes[] = {&copied.upload.y, &copied.upload.u, &copied.upload.v};
    for (int i = 0; i < 3; ++i) {
        const YuvPlanes::Plane &plane = *planes[i];
        if (plane.stride < plane.width || plane.stride <= 0 || bytesRead(plane) > copied.capacity[i])
            return false;
    }
    return copied.upload.valid;
}

// Looks at the visible width of each row and skips padding, whose content does not matter. A plane
// without rows passes, so size checks are left to uploadFits().
bool allBytes(const YuvPlanes::Plane &plane, quint8 value)
{
    for (int row = 0; row < plane.rows; ++row) {
        for (int x = 0; x < plane.width; ++x) {
            if (plane.data[row * plane.stride + x] != value)
                return false;
        }
    }
    return true;
}

void setPicture(YuvVideoItem &item, const I420Picture &p)
{
    item.setFrame(p.y.data(), p.u.data(), p.v.data(), p.yStride, p.cStride, p.cStride, p.width, p.height);
}

} // namespace

class tst_YuvVideoItem : public QObject
{
    Q_OBJECT
private slots:
    void placeholderIsNearBlack();
    void signalsOfFrames();
    void ignoresEmptyAndShortStrides_data();
    void ignoresEmptyAndShortStrides();
    void uploadStaysInsideBuffers_data();
    void uploadStaysInsideBuffers();
    void missingChromaIsZero();
    void clearKeepsTheLastSize();
    void windowRoutesFrames_data();
    void windowRoutesFrames();
};

void tst_YuvVideoItem::placeholderIsNearBlack()
{
    YuvVideoItem item;
    QVERIFY(!item.hasVideo());
    // Without this flag Qt Quick never asks an item for anything to draw.
    QVERIFY(item.flags() & QQuickItem::ItemHasContents);
    const Copied copied = copiedPlanes(item);
    QVERIFY(uploadFits(copied));
    QCOMPARE(copied.upload.y.width, YuvPlanes::placeholderSize);
    QCOMPARE(copied.upload.u.width, YuvPlanes::placeholderSize / 2);
    // Luma 16 is black in limited-range video, and 0x81 is 129, one step off the neutral chroma
    // 128: almost black, but not quite.
    QVERIFY(allBytes(copied.upload.y, 16));
    QVERIFY(allBytes(copied.upload.u, 0x81));
    QVERIFY(allBytes(copied.upload.v, 0x81));
}

void tst_YuvVideoItem::signalsOfFrames()
{
    YuvVideoItem item;
    QSignalSpy hasVideo(&item, &YuvVideoItem::hasVideoChanged);
    QSignalSpy dimensions(&item, &YuvVideoItem::dimensionsChanged);
    QSignalSpy frames(&item, &YuvVideoItem::frameCountChanged);
    QSignalSpy ratio(&item, &YuvVideoItem::aspectRatioChanged);
    const I420Picture hd = barsI420(1280, 720, barColours());
    setPicture(item, hd);
    QVERIFY(item.hasVideo());
    QCOMPARE(hasVideo.count(), 1);
    QCOMPARE(dimensions.count(), 1);
    // The signal carries the width and height in that order.
    QCOMPARE(dimensions.first(), (QVariantList{1280, 720}));
    QCOMPARE(ratio.count(), 1);
    QVERIFY(qFuzzyCompare(item.aspectRatio(), 1.7777778f));
    // The same picture again counts as a new frame, but hasVideo, the dimensions and the ratio are
    // unchanged and must stay silent.
    setPicture(item, hd);
    QCOMPARE(item.frameCount(), 2);
    QCOMPARE(frames.count(), 2);
    QCOMPARE(hasVideo.count(), 1);
    QCOMPARE(dimensions.count(), 1);
    QCOMPARE(ratio.count(), 1);
}

void tst_YuvVideoItem::ignoresEmptyAndShortStrides_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("yStride");
    QTest::addColumn<int>("cStride");
    QTest::newRow("zero width") << 0 << 4 << 4 << 2;
    QTest::newRow("negative height") << 4 << -1 << 4 << 2;
    // The chroma strides of an RGB32 frame: the upload would read the
    // placeholder's rows at stride 0.
    QTest::newRow("zero chroma stride") << 4 << 4 << 4 << 0;
    // A width of 9 needs (9 + 1) / 2 = 5 chroma bytes a row, one more than given.
    QTest::newRow("chroma stride below half width") << 9 << 4 << 9 << 4;
    QTest::newRow("luma stride below width") << 8 << 4 << 7 << 4;
}

void tst_YuvVideoItem::ignoresEmptyAndShortStrides()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, yStride);
    QFETCH(int, cStride);
    YuvVideoItem item;
    QSignalSpy frames(&item, &YuvVideoItem::frameCountChanged);
    // Large enough for each of these geometries, so a refusal comes from the arguments and not
    // from a lack of data. The value 200 would stand out from the placeholder's 16 if anything
    // were copied.
    std::vector<quint8> plane(4096, 200);
    item.setFrame(plane.data(), plane.data(), plane.data(), yStride, cStride, cStride, width, height);
    QCOMPARE(frames.count(), 0);
    QCOMPARE(item.frameCount(), 0);
    QVERIFY(!item.hasVideo());
    QVERIFY(allBytes(copiedPlanes(item).upload.y, 16));
}

void tst_YuvVideoItem::uploadStaysInsideBuffers_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("padding");
    QTest::newRow("1x1") << 1 << 1 << 0;
    QTest::newRow("odd 5x3") << 5 << 3 << 0;
    // Chroma is 4 wide and 5 rows high here; rounding down would give 3 by 4.
    QTest::newRow("odd 7x9, padded") << 7 << 9 << 3;
    QTest::newRow("even 640x360") << 640 << 360 << 0;
}

void tst_YuvVideoItem::uploadStaysInsideBuffers()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, padding);
    YuvVideoItem item;
    // One colour fills each plane with a single value, so a row that was not copied is found by
    // comparing every byte.
    const I420Picture red = barsI420(width, height, {Qt::red}, padding);
    setPicture(item, red);
    const Copied copied = copiedPlanes(item);
    QVERIFY(uploadFits(copied));
    const I420Layout layout(width, height);
    QCOMPARE(copied.upload.u.rows, layout.chromaHeight());
    QCOMPARE(copied.upload.u.width, layout.chromaWidth());
    // The last chroma row is the picture's, not left over.
    QVERIFY(allBytes(copied.upload.v, quint8(bt601(Qt::red).cr)));
    // Going back to the placeholder rewrites the planes, so their sizes have to be checked again.
    item.clear();
    QVERIFY(uploadFits(copiedPlanes(item)));
}

void tst_YuvVideoItem::missingChromaIsZero()
{
    YuvVideoItem item;
    const I420Picture p = barsI420(6, 4, {Qt::green});
    // A null chroma plane does not make the item refuse the frame, unlike the frame store. It is
    // filled with zeros, so no chroma of an earlier picture is left in it, and the other chroma
    // plane is still copied.
    item.setFrame(p.y.data(), nullptr, p.v.data(), p.yStride, p.cStride, p.cStride, 6, 4);
    const Copied copied = copiedPlanes(item);
    QVERIFY(allBytes(copied.upload.u, 0));
    QVERIFY(allBytes(copied.upload.v, quint8(bt601(Qt::green).cr)));
}

void tst_YuvVideoItem::clearKeepsTheLastSize()
{
    YuvVideoItem item;
    // The picture is a temporary, gone after this statement, so everything checked below lives in
    // the item's own buffers.
    setPicture(item, barsI420(33, 21, {Qt::white}));
    QSignalSpy hasVideo(&item, &YuvVideoItem::hasVideoChanged);
    item.clear();
    QVERIFY(!item.hasVideo());
    QCOMPARE(hasVideo.count(), 1);
    const Copied copied = copiedPlanes(item);
    // The planes keep 33 by 21 after clear(), but hold the placeholder's colours at that size.
    QCOMPARE(copied.upload.y.width, 33);
    QCOMPARE(copied.upload.y.rows, 21);
    QVERIFY(uploadFits(copied));
    QVERIFY(allBytes(copied.upload.y, 16));
    QVERIFY(allBytes(copied.upload.u, 0x81));
}

void tst_YuvVideoItem::windowRoutesFrames_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("I420 self-view") << int(VideoModel::I420Frame);
    QTest::newRow("RGB32 remote") << int(VideoModel::RGB32Frame);
}

void tst_YuvVideoItem::windowRoutesFrames()
{
    QFETCH(int, type);
    // Turns the hardware path on, so the window has no surface of its own and passes its frames to
    // the attached item.
    TestVideoPreferences prefs(true);
    const QString bob = QStringLiteral("bob");
    VideoModel store;
    // Stored before the frame, because an angle only takes effect with the next delivery.
    store.storeAngle(bob, 90);
    const int width = 7, height = 5;
    if (type == VideoModel::I420Frame) {
        const I420Picture p = barsI420(width, height, {Qt::blue});
        store.storeFrame(bob, p.y.data(), p.u.data(), p.v.data(), quint32(p.yStride), quint32(p.cStride),
                         quint32(p.cStride), width, height, VideoModel::I420Frame);
    } else {
        const QImage image = barsRgb32(width, height, {Qt::blue});
        // The stored width is in bytes here, 28 for 7 pixels. The ratio of 7 to 5 expected below
        // holds only if the window turns it back into pixels.
        store.storeFrame(bob, image.constBits(), nullptr, nullptr, quint32(image.bytesPerLine()), 0, 0,
                         image.bytesPerLine(), height, VideoModel::RGB32Frame);
    }
    NPLVideoWindow window;
    QVERIFY(!window.surface());
    YuvVideoItem item;
    window.setVideoWindow(&item);
    window.setVideoModel(&store);
    window.grabAndShowFrame(bob);

    QCOMPARE(item.frameCount(), 1);
    QCOMPARE(item.rotation(), 90.0);
    QVERIFY(qFuzzyCompare(item.aspectRatio(), 7.0f / 5.0f));
    const Copied copied = copiedPlanes(item);
    QVERIFY(uploadFits(copied));
    const Ycc blue = bt601(Qt::blue);
    // Two steps of slack for rounding in the colour conversion. The picture is one colour, so the
    // first byte of a plane speaks for all of it.
    QVERIFY(qAbs(copied.upload.y.data[0] - blue.y) <= 2);
    QVERIFY(qAbs(copied.upload.u.data[0] - blue.cb) <= 2);

    // Nothing stored any more: back to the placeholder, never an older frame.
    store.clearFrame(bob, true);
    // The record is gone, so showing the user again has to clear the item.
    window.grabAndShowFrame(bob);
    QVERIFY(!item.hasVideo());
    QVERIFY(allBytes(copiedPlanes(item).upload.y, 16));
}

QTEST_GUILESS_MAIN(tst_YuvVideoItem)
#include "tst_yuvvideoitem.moc"
