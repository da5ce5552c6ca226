// Frames delivered from a media thread, and angles from another, while the
// GUI thread reads, shows and clears them, under ThreadSanitizer: a reader
// never sees two deliveries mixed, and nothing is read while it is
// rewritten. Standard threads, joined, so that TSan sees every hand-over;
// Qt's event queue (not built for TSan) is drained after the join.

#include "CallParticipantsModel.h"
#include "NPLVideoWindow.h"
#include "VideoFrameReader.h"
#include "VideoModel.h"
#include "VideoTestSupport.h"

#include <ZemvoUser.h>

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

const QString alice = QStringLiteral("alice@example.org");
const int deliveries = 400;

// A picture whose every byte is `value`; the size changes with the value so
// that buffers are reallocated along the way.
struct UniformFrame
{
    explicit UniformFrame(quint8 value)
        : width(value % 2 ? 33 : 64), height(value % 3 ? 17 : 48),
          y(size_t(width) * height, value), u(size_t((width + 1) / 2) * ((height + 1) / 2), value), v(u)
    {
    }
    int width, height;
    std::vector<quint8> y, u, v;
};

bool uniform(const StoredVideoPlane &plane, qint64 bytes, quint8 value)
{
    for (qint64 i = 0; i < bytes; ++i) {
        if (plane.data()[i] != value)
            return false;
    }
    return true;
}

} // namespace

class tst_VideoFrameThreads : public QObject
{
    Q_OBJECT
private slots:
    void producerAndReader();
};

void tst_VideoFrameThreads::producerAndReader()
{
    TestVideoPreferences prefs(false);
    ZemvoCore::ZemvoUser self;
    self.userID = alice;
    self.serverIDHash = QStringLiteral("a1b2c3d4e5");
    CallParticipantsModel model;
    model.reset(&self, self.serverIDHash);
    NPLVideoWindow tile;
    tile.setSize(QSizeF(64, 48));
    tile.setVideoModel(model.videoModel());

    std::atomic<bool> done{false};
    std::thread producer([&model, &done] {
        for (int i = 0; i < deliveries; ++i) {
            const UniformFrame frame{quint8(i)};
            model.deliverI420Frame(alice, frame.y.data(), frame.u.data(), frame.v.data(), quint32(frame.width),
                                   quint32((frame.width + 1) / 2), quint32((frame.width + 1) / 2), frame.width,
                                   frame.height, VideoModel::I420Frame);
        }
        done = true;
    });
    std::thread angles([&model, &done] {
        for (int i = 0; !done; ++i)
            model.videoModel()->storeAngle(alice, (i % 4) * 90);
    });

    int mixed = 0;
    int checked = 0;
    for (int round = 0; !done || checked == 0; ++round) {
        {
            const VideoFrameReader reader(*model.videoModel(), alice);
            const StoredVideoFrame &frame = reader.frame();
            if (reader.hasFrame() && frame.y.data()) {
                const quint8 value = frame.y.data()[0];
                const qint64 chroma = qint64(frame.u.stride) * ((frame.height + 1) / 2);
                if (!uniform(frame.y, qint64(frame.y.stride) * frame.height, value)
                    || !uniform(frame.u, chroma, value) || !uniform(frame.v, chroma, value))
                    ++mixed;
                ++checked;
            }
        }
        tile.grabAndShowFrame(alice);
        if (round % 50 == 49)
            model.videoModel()->clearFrame(alice, false);
    }
    producer.join();
    angles.join();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(mixed, 0);
    QVERIFY(checked > 0);
    // Every delivery bumped the self tile's frame number on the GUI thread.
    const QModelIndex selfRow = model.index(1);
    QVERIFY(selfRow.data(CallParticipantsModel::frameNumberRole).toInt() > 0);
}

QTEST_GUILESS_MAIN(tst_VideoFrameThreads)
#include "tst_videoframethreads.moc"
