// The CPU a call tile takes to show a 720p stream at 30 pictures a second
// (the tile's video item, as the call window makes it, fed through the
// video store), against a bare scene-graph item that only uploads the same
// pictures as textures. Both run in turns in one window; the figure is the
// process's CPU time over the wall time of each turn (all threads, the
// render thread too), medians of interleaved turns.
#include "BenchTiming.h"

#include "NPLVideoWindow.h"
#include "VideoModel.h"
#include "VideoTestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QTimer>

#include <ctime>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFramesPerSecond = 30;
constexpr double kTurnSeconds = 2.0;
const QString kUser = QStringLiteral("peer@example.org");

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Uploads the picture it is given as a texture, and nothing more.
class BareTextureItem : public QQuickItem
{
public:
    explicit BareTextureItem(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }
    void show(const QImage &picture)
    {
        m_picture = picture;
        update();
    }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override
    {
        auto *node = static_cast<QSGSimpleTextureNode *>(old);
        if (!node) {
            node = new QSGSimpleTextureNode;
            node->setOwnsTexture(true);
        }
        node->setTexture(window()->createTextureFromImage(m_picture));
        node->setRect(boundingRect());
        return node;
    }

private:
    QImage m_picture;
};

// Runs `deliver(n)` at 30 a second for one turn; the CPU share it took.
double cpuShare(const std::function<void(int)> &deliver)
{
    QEventLoop loop;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    frames.setInterval(1000 / kFramesPerSecond);
    int n = 0;
    QObject::connect(&frames, &QTimer::timeout, [&] { deliver(n++); });
    QTimer::singleShot(int(kTurnSeconds * 1000), &loop, &QEventLoop::quit);
    const double cpuStart = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    frames.start();
    loop.exec();
    frames.stop();
    return 100.0 * (processCpuSeconds() - cpuStart) / (double(wall.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestVideoPreferences preferences(false); // the painted tile, as the call window shows it
    // Two pictures in turn, so every frame changes the tile.
    const I420Picture pictures[2] = {barsI420(kWidth, kHeight, barColours()),
                                     barsI420(kWidth, kHeight, {Qt::red, Qt::green, Qt::blue, Qt::white})};
    const QImage images[2] = {barsRgb32(kWidth, kHeight, barColours()),
                              barsRgb32(kWidth, kHeight, {Qt::red, Qt::green, Qt::blue, Qt::white})};

    QQuickWindow window;
    window.resize(kWidth, kHeight);
    VideoModel store;
    auto *tile = new NPLVideoWindow(window.contentItem());
    tile->setSize(QSizeF(kWidth, kHeight));
    tile->setVideoModel(&store);
    auto *bare = new BareTextureItem(window.contentItem());
    bare->setSize(QSizeF(kWidth, kHeight));
    window.show();

    const auto tileTurn = [&] {
        tile->setVisible(true);
        bare->setVisible(false);
        return cpuShare([&](int n) {
            const I420Picture &p = pictures[n % 2];
            store.storeFrame(kUser, p.y.data(), p.u.data(), p.v.data(), quint32(p.yStride), quint32(p.cStride),
                             quint32(p.cStride), p.width, p.height, VideoModel::I420Frame);
            tile->grabAndShowFrame(kUser);
        });
    };
    const auto bareTurn = [&] {
        tile->setVisible(false);
        bare->setVisible(true);
        return cpuShare([&](int n) { bare->show(images[n % 2]); });
    };
    bench::report("call tile, 720p at 30 fps", "% CPU", "bare texture item", bench::compare(tileTurn, bareTurn));
    return 0;
}
