// The frame store: what it keeps of each delivery, buffer reuse, angles and
// clearing. Odd sizes run under ASan: every plane is copied from buffers of
// exactly the I420 size, so a copy of a row too many is caught.

#include "VideoFrameReader.h"
#include "VideoModel.h"
#include "VideoTestSupport.h"

#include <QtTest>

#include <cstring>

namespace {

// Frames built from known byte patterns go into a VideoModel and are read back in two ways: as a
// copy from frameForUser(), or in place through a VideoFrameReader. The store keeps one record per
// user name, and the angle given by storeAngle() is stamped on a record when the next frame
// arrives. The stride passed to storeI420() must be the one its ExactPlanes was built with, since
// the store reads stride times rows bytes from each plane.
const QString alice = QStringLiteral("alice");

// Planes of exactly the size a frame of that geometry has, each byte
// distinct per plane and row so that a missing or shifted row shows.
struct ExactPlanes
{
    // The chroma row count is passed in, not derived from the height, so the rounding for odd
    // heights is spelled out by the test and not hidden here.
    ExactPlanes(int yStride, int cStride, int height, int chromaRows)
        : y(size_t(yStride) * height), u(size_t(cStride) * chromaRows), v(size_t(cStride) * chromaRows)
    {
        // With a stride of 4 the rows begin with 1, 29 and 57, so a row copied to the wrong place
        // changes the bytes.
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = quint8(i * 7 + 1);
        // The two chroma planes step differently (2, 5, 8 against 3, 8, 13), so swapped planes are
        // noticed as well.
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = quint8(i * 3 + 2);
            v[i] = quint8(i * 5 + 3);
        }
    }
    std::vector<quint8> y, u, v;
};

void storeI420(VideoModel &store, const QString &name, const ExactPlanes &p, int yStride, int cStride, int width,
               int height)
{
    store.storeFrame(name, p.y.data(), p.u.data(), p.v.data(), quint32(yStride), quint32(cStride), quint32(cStride),
                     width, height, VideoModel::I420Frame);
}

// Demands the exact capacity, not just enough of it, so it suits a first delivery or one of
// unchanged size. A smaller frame in a reused buffer would fail here. The test for empty keeps
// memcmp away from null pointers.
bool planeEquals(const StoredVideoPlane &plane, const std::vector<quint8> &expected)
{
    return plane.capacity == qint32(expected.size())
        && (expected.empty() || std::memcmp(plane.data(), expected.data(), expected.size()) == 0);
}

} // namespace

class tst_VideoModel : public QObject
{
    Q_OBJECT
private slots:
    void storesI420Planes_data();
    void storesI420Planes();
    void storesRgb32Pixels();
    void refusesUnfitFrames_data();
    void refusesUnfitFrames();
    void reusesBuffersWhileLargeEnough();
    void anglesApplyFromTheNextFrame();
    void clearing();
    void readerSeesTheStoredRecord();
};

void tst_VideoModel::storesI420Planes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Extra bytes at the end of each row, added to the luma and the chroma strides alike.
    QTest::addColumn<int>("padding");
    QTest::newRow("even 640x360") << 640 << 360 << 0;
    // Three rows of luma need (3 + 1) / 2 = 2 rows of chroma; plain halving would give 1 and lose
    // the last.
    QTest::newRow("odd height 4x3") << 4 << 3 << 0;
    QTest::newRow("odd width and height 5x5") << 5 << 5 << 0;
    // Gives a luma stride of 16 and a chroma stride of 4 + 9 = 13, with a single row in each
    // plane.
    QTest::newRow("odd 7x1, padded strides") << 7 << 1 << 9;
    QTest::newRow("one pixel") << 1 << 1 << 0;
}

void tst_VideoModel::storesI420Planes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, padding);
    // Padding is part of what is stored: the planes are compared over stride times rows, not over
    // width times rows.
    const int yStride = width + padding;
    const int cStride = (width + 1) / 2 + padding;
    const int chromaRows = (height + 1) / 2;
    const ExactPlanes planes(yStride, cStride, height, chromaRows);
    VideoModel store;
    storeI420(store, alice, planes, yStride, cStride, width, height);

    const StoredVideoFrame frame = store.frameForUser(alice);
    QCOMPARE(frame.type, VideoModel::I420Frame);
    QCOMPARE(frame.width, width);
    QCOMPARE(frame.height, height);
    QCOMPARE(frame.y.stride, yStride);
    QCOMPARE(frame.u.stride, cStride);
    QCOMPARE(frame.v.stride, cStride);
    // Every chroma row, the last one of an odd height included.
    QVERIFY(planeEquals(frame.y, planes.y));
    QVERIFY(planeEquals(frame.u, planes.u));
    QVERIFY(planeEquals(frame.v, planes.v));
}

void tst_VideoModel::storesRgb32Pixels()
{
    const QImage image = barsRgb32(3, 5, barColours());
    VideoModel store;
    // For RGB32 the width argument is the row length in bytes, not in pixels. Three pixels of 4
    // bytes give a width of 12 and, over 5 rows, a capacity of 60. All pixels go in the y plane; u
    // and v stay empty.
    store.storeFrame(alice, image.constBits(), nullptr, nullptr, quint32(image.bytesPerLine()), 0, 0,
                     image.bytesPerLine(), image.height(), VideoModel::RGB32Frame);
    const StoredVideoFrame frame = store.frameForUser(alice);
    QCOMPARE(frame.type, VideoModel::RGB32Frame);
    QCOMPARE(frame.width, image.bytesPerLine());
    QCOMPARE(frame.y.capacity, image.bytesPerLine() * image.height());
    QVERIFY(std::memcmp(frame.y.data(), image.constBits(), size_t(frame.y.capacity)) == 0);
    QCOMPARE(frame.u.capacity, 0);
    QCOMPARE(frame.v.stride, 0);
}

void tst_VideoModel::refusesUnfitFrames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("yStride");
    QTest::addColumn<int>("cStride");
    QTest::addColumn<bool>("chroma");
    QTest::newRow("empty user name") << QString() << 4 << 4 << 4 << 2 << true;
    QTest::newRow("zero width") << alice << 0 << 4 << 4 << 2 << true;
    QTest::newRow("negative height") << alice << 4 << -2 << 4 << 2 << true;
    QTest::newRow("luma stride below width") << alice << 4 << 4 << 3 << 2 << true;
    // A width of 5 needs (5 + 1) / 2 = 3 chroma bytes a row, so 2 is one short; rounding the width
    // down would let it pass.
    QTest::newRow("chroma stride below half width") << alice << 5 << 4 << 5 << 2 << true;
    QTest::newRow("missing chroma planes") << alice << 4 << 4 << 4 << 2 << false;
}

void tst_VideoModel::refusesUnfitFrames()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, yStride);
    QFETCH(int, cStride);
    QFETCH(bool, chroma);
    // The buffers are built from clamped sizes because a height of -2, turned into size_t, would
    // ask for an impossibly large vector. Only the arguments of storeFrame() carry the bad
    // geometry.
    const ExactPlanes planes(qMax(yStride, 1), qMax(cStride, 1), qMax(height, 1), qMax(height, 1));
    VideoModel store;
    store.storeFrame(name, planes.y.data(), chroma ? planes.u.data() : nullptr, chroma ? planes.v.data() : nullptr,
                     quint32(yStride), quint32(cStride), quint32(cStride), width, height, VideoModel::I420Frame);
    // A refused frame leaves no record at all. The reader then hands out a default frame: type
    // RGB32Frame and width 0.
    const VideoFrameReader reader(store, name);
    QVERIFY(!reader.hasFrame());
    QCOMPARE(reader.frame().type, VideoModel::RGB32Frame);
    QCOMPARE(reader.frame().width, 0);
}

// Stores large, small and large again. The 3072 luma bytes of the first frame must outlive the
// 128-byte one in between, so the third frame lands at the same address.
void tst_VideoModel::reusesBuffersWhileLargeEnough()
{
    VideoModel store;
    const ExactPlanes big(64, 32, 48, 24);
    const ExactPlanes small(16, 8, 8, 4);
    storeI420(store, alice, big, 64, 32, 64, 48);
    // Kept only to compare addresses; it is not read through once its reader is gone.
    const quint8 *first = nullptr;
    {
        const VideoFrameReader reader(store, alice);
        first = reader.frame().y.data();
    }
    storeI420(store, alice, small, 16, 8, 16, 8);
    storeI420(store, alice, big, 64, 32, 64, 48);
    {
        const VideoFrameReader reader(store, alice);
        QCOMPARE(reader.frame().y.data(), first);
        QCOMPARE(reader.frame().y.capacity, 64 * 48);
    }
    // 80 * 60 = 4800 bytes no longer fit into 3072, so the luma buffer must grow, and the chroma
    // buffers likewise from 768 to 1200. They grow to exactly the new size.
    const ExactPlanes bigger(80, 40, 60, 30);
    storeI420(store, alice, bigger, 80, 40, 80, 60);
    const VideoFrameReader reader(store, alice);
    QCOMPARE(reader.frame().y.capacity, 80 * 60);
    QCOMPARE(reader.frame().u.capacity, 40 * 30);
}

void tst_VideoModel::anglesApplyFromTheNextFrame()
{
    VideoModel store;
    const ExactPlanes planes(4, 2, 4, 2);
    // An angle may come before the user's first frame; it waits for that frame and then stays for
    // later ones.
    store.storeAngle(alice, 90);
    storeI420(store, alice, planes, 4, 2, 4, 4);
    QCOMPARE(store.frameForUser(alice).angle, 90);
    storeI420(store, alice, planes, 4, 2, 4, 4);
    QCOMPARE(store.frameForUser(alice).angle, 90);
    // The frame already stored keeps 90 until the next delivery, so a picture is not shown with an
    // angle that came after it.
    store.storeAngle(alice, 270);
    QCOMPARE(store.frameForUser(alice).angle, 90);
    storeI420(store, alice, planes, 4, 2, 4, 4);
    QCOMPARE(store.frameForUser(alice).angle, 270);
    // An angle without a user name is dropped and does not leak to another user.
    store.storeAngle(QString(), 180);
    storeI420(store, QStringLiteral("bob"), planes, 4, 2, 4, 4);
    QCOMPARE(store.frameForUser(QStringLiteral("bob")).angle, 0);
}

void tst_VideoModel::clearing()
{
    VideoModel store;
    const ExactPlanes planes(4, 2, 4, 2);
    store.storeAngle(alice, 90);
    storeI420(store, alice, planes, 4, 2, 4, 4);
    storeI420(store, QStringLiteral("bob"), planes, 4, 2, 4, 4);

    // With false only the pixels go. The record stays, so hasFrame() is still true while the data
    // pointer is null: a reader has to check both. The angle survives for the next frame.
    store.clearFrame(alice, false);
    {
        const VideoFrameReader reader(store, alice);
        QVERIFY(reader.hasFrame());
        QVERIFY(!reader.frame().y.data());
        QCOMPARE(reader.frame().u.capacity, 0);
    }
    storeI420(store, alice, planes, 4, 2, 4, 4);
    QCOMPARE(store.frameForUser(alice).angle, 90);

    // With true the record and the angle both go, so the next frame starts again at 0.
    store.clearFrame(alice, true);
    QVERIFY(!VideoFrameReader(store, alice).hasFrame());
    storeI420(store, alice, planes, 4, 2, 4, 4);
    QCOMPARE(store.frameForUser(alice).angle, 0);

    store.clearAll();
    QVERIFY(!VideoFrameReader(store, alice).hasFrame());
    QVERIFY(!VideoFrameReader(store, QStringLiteral("bob")).hasFrame());
}

void tst_VideoModel::readerSeesTheStoredRecord()
{
    VideoModel store;
    const ExactPlanes planes(6, 3, 5, 3);
    storeI420(store, alice, planes, 6, 3, 6, 5);
    const StoredVideoFrame copy = store.frameForUser(alice);
    const ExactPlanes other(6, 3, 5, 3);
    // Zeros differ from the first luma pattern, which starts at 1, yet have the same size, so the
    // store can write them into the buffer it already has. That is the case in which a copy
    // sharing the buffer would change.
    std::vector<quint8> zeros(6 * 5, 0);
    store.storeFrame(alice, zeros.data(), other.u.data(), other.v.data(), 6, 3, 3, 6, 5, VideoModel::I420Frame);
    // The copy is its own: the next delivery does not reach it.
    QVERIFY(planeEquals(copy.y, planes.y));
    const VideoFrameReader reader(store, alice);
    QVERIFY(planeEquals(reader.frame().y, zeros));
}

QTEST_GUILESS_MAIN(tst_VideoModel)
#include "tst_videomodel.moc"
