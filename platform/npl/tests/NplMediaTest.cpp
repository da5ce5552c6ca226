// The media side against real GStreamer elements: chains of nodes,
// conversions, VP8 and Opus through a publish node and a receiver, test
// cameras, and that nothing outlives its scene.
#include "npl/NPLMedia.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs pictures through real media graphs and judges them by size and mean colour. A test links a
// source or camera to a monitor node, or to a publish node whose bytes go straight into a
// receiver, then pushes flat-coloured frames. Collector ends both paths: its callbacks store
// pictures under a mutex and wake the test thread, which waits for a number of them. The fixture
// compares the library's live object count before and after each test, so packets, nodes, scenes
// and receivers must be released before the body returns.
int64_t ptr(const void *p)
{
    return int64_t(reinterpret_cast<intptr_t>(p));
}

struct Yuv
{
    double y = 0, u = 0, v = 0;
};

// Rows are reached through the stride, so padding bytes past the visible width don't enter the
// averages.
Yuv meanOf(NPLAVPacket *packet)
{
    uint8_t *planes[3];
    int strides[3], width = 0, height = 0;
    EXPECT_EQ(NPLAVPacketGetVideoPlanes(packet, planes, strides, &width, &height), 0);
    Yuv mean;
    for (int p = 0; p < 3; ++p) {
        // Chroma planes have half the size, rounded up: a width of 5 gives 3 chroma samples,
        // 320x180 gives 160x90.
        const int w = p ? (width + 1) / 2 : width, h = p ? (height + 1) / 2 : height;
        double sum = 0;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                sum += planes[p][row * strides[p] + col];
        (p == 0 ? mean.y : p == 1 ? mean.u : mean.v) = sum / (double(w) * h);
    }
    return mean;
}

// The caller owns the returned packet and must release it, even after pushing it into a source.
NPLAVPacket *solidI420(int width, int height, uint8_t y, uint8_t u, uint8_t v)
{
    NPLAVPacket *packet = NPLAVPacketCreateVideo("YUV420P", width, height);
    uint8_t *planes[3];
    int strides[3];
    NPLAVPacketGetVideoPlanes(packet, planes, strides, nullptr, nullptr);
    // Filling whole strides sets any row padding too, so one call per plane is enough.
    std::memset(planes[0], y, size_t(strides[0]) * height);
    std::memset(planes[1], u, size_t(strides[1]) * ((height + 1) / 2));
    std::memset(planes[2], v, size_t(strides[2]) * ((height + 1) / 2));
    return packet;
}

// What reaches the end of a chain: the pictures a monitor node saw.
struct Collector
{
    std::mutex mutex;
    std::condition_variable arrived;
    // Each entry holds its own reference, given back in the destructor.
    std::vector<NPLAVPacket *> pictures;
    int formats = 0;

    // Takes no lock, so the scene or receiver that calls back has to be destroyed before the
    // collector goes.
    ~Collector()
    {
        for (NPLAVPacket *p : pictures)
            NPLAVPacketRelease(p);
    }

    static void onMonitor(void *self, int event, NPLAVPacket *packet, const NPLAVFormat *)
    {
        auto *c = static_cast<Collector *>(self);
        std::lock_guard<std::mutex> lock(c->mutex);
        // Any event other than a format counts as a picture. The extra reference keeps the packet
        // valid after the callback returns.
        if (event == NPL_MONITOR_FORMAT)
            ++c->formats;
        else
            c->pictures.push_back(NPLAVPacketRetain(packet));
        c->arrived.notify_all();
    }

    // Fits the receiver's callback to the monitor's; the null format does no harm because
    // onMonitor ignores that argument.
    static void onFrame(void *self, NPLAVPacket *packet) { onMonitor(self, NPL_MONITOR_FRAME, packet, nullptr); }

    // Returns at once if enough pictures are already there, and false if the time runs out. More
    // than count may have arrived by then.
    bool waitFor(size_t count, int seconds = 20)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(seconds), [&] { return pictures.size() >= count; });
    }

    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pictures.size();
    }

    // The pointer is borrowed: it stays valid as long as the collector, which drops no picture
    // earlier.
    NPLAVPacket *last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pictures.empty() ? nullptr : pictures.back();
    }

    // The node carries this object's address as a plain integer, so the collector must outlive it.
    // The caller releases the node once it is in a scene.
    NPLNode *monitorNode()
    {
        const NPLParam params[] = {{"callback", ptr(reinterpret_cast<void *>(&onMonitor))}, {"userData", ptr(this)}, {nullptr, 0}};
        return NPLNodeCreate("PacketMonitor", 0, params);
    }
};

class NplMedia : public ::testing::Test
{
protected:
    void SetUp() override { m_baseline = NPLMediaLiveObjects(); }
    // Runs after the test body's locals are gone, so references held by a Collector are already
    // returned.
    void TearDown() override { EXPECT_EQ(NPLMediaLiveObjects(), m_baseline) << "media objects outlived their scene"; }

    int64_t m_baseline = 0;
};

} // namespace

struct ChainCase
{
    // Becomes part of the test's name, so only letters, digits and underscores will do.
    const char *name;
    const char *inputSubtype;
    int inWidth, inHeight;
    int outWidth, outHeight;
    Yuv expected;
};

class NplMediaChain : public NplMedia, public ::testing::WithParamInterface<ChainCase>
{
};

// Source, crop 640x360, converter, resizer 320x320 max, monitor: size
// and colour of what comes out.
TEST_P(NplMediaChain, picturesComeOutConvertedCroppedAndResized)
{
    const ChainCase &c = GetParam();
    Collector collected;
    NPLScene *scene = NPLSceneCreate(0);
    NPLNode *source = NPLAVSourceCreate();
    ASSERT_EQ(NPLSceneAddNode(scene, source), 0);
    const NPLParam crop[] = {{"width", 640}, {"height", 360}, {nullptr, 0}};
    NPLAVFormat *format = NPLAVFormatCreate(nullptr);
    const NPLParam converter[] = {{"outputFormat", ptr(format)}, {nullptr, 0}};
    // Worked through for 1280x720: the crop leaves 640x360, and fitting that into 320x320 with its
    // proportions kept halves it to 320x180. 200x100 is below both limits and keeps its size.
    const NPLParam resizer[] = {{"outputFormat", ptr(format)}, {"maxWidth", 320}, {"maxHeight", 320}, {nullptr, 0}};
    for (NPLNode *node : {NPLNodeCreate("Crop", 0, crop), NPLNodeCreate("VideoConverter", 0, converter),
                          NPLNodeCreate("VideoResizer", 0, resizer), collected.monitorNode()}) {
        ASSERT_TRUE(node);
        ASSERT_EQ(NPLSceneAppendNode(scene, node, 0), 0);
        // The scene keeps the node alive from here on; only the source's reference is held to the
        // end, for pushing.
        NPLNodeRelease(node);
    }
    // The picture is pushed after this, so the nodes must not depend on the caller's format once
    // they are created.
    NPLAVFormatDestroy(format);

    NPLAVPacket *input = NPLAVPacketCreateVideo(c.inputSubtype, c.inWidth, c.inHeight);
    uint8_t *planes[3];
    int strides[3];
    NPLAVPacketGetVideoPlanes(input, planes, strides, nullptr, nullptr);
    if (std::string(c.inputSubtype) == "BGRA") {
        for (int i = 0; i < c.inWidth * c.inHeight; ++i) { // pure red: B, G, R, A
            planes[0][i * 4] = 0;
            planes[0][i * 4 + 1] = 0;
            planes[0][i * 4 + 2] = 255;
            planes[0][i * 4 + 3] = 255;
        }
    } else {
        // The packet made above is given back before its pointer is overwritten, or the live
        // object count would end one too high.
        NPLAVPacketRelease(input);
        // These values are BT.601 red, the same colour as the BGRA case, so every case expects the
        // same means.
        input = solidI420(c.inWidth, c.inHeight, 81, 90, 240);
    }
    ASSERT_EQ(NPLAVSourcePushPacket(source, input), 0);
    NPLAVPacketRelease(input);

    ASSERT_TRUE(collected.waitFor(1));
    int width = 0, height = 0;
    NPLAVPacketGetVideoPlanes(collected.last(), nullptr, nullptr, &width, &height);
    EXPECT_EQ(width, c.outWidth);
    EXPECT_EQ(height, c.outHeight);
    const Yuv mean = meanOf(collected.last());
    // The tolerance of 3 absorbs rounding in the colour conversion and the scaling.
    EXPECT_NEAR(mean.y, c.expected.y, 3);
    EXPECT_NEAR(mean.u, c.expected.u, 3);
    EXPECT_NEAR(mean.v, c.expected.v, 3);
    EXPECT_EQ(collected.formats, 1);
    NPLNodeRelease(source);
    NPLSceneDestroy(scene);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, NplMediaChain,
    ::testing::Values(ChainCase{"smallI420PassesUnchanged", "YUV420P", 200, 100, 200, 100, {81, 90, 240}},
                      ChainCase{"wideI420IsCroppedThenResized", "YUV420P", 1280, 720, 320, 180, {81, 90, 240}},
                      ChainCase{"bgraRedBecomesI420Red", "BGRA", 300, 200, 300, 200, {81, 90, 240}}),
    [](const auto &info) { return std::string(info.param.name); });

// Removing a node in the middle cuts the chain there; the packet that was
// pushed before still went through.
TEST_F(NplMedia, removedNodeCutsTheChain)
{
    Collector collected;
    NPLScene *scene = NPLSceneCreate(0);
    NPLNode *source = NPLAVSourceCreate();
    NPLSceneAddNode(scene, source);
    const NPLParam crop[] = {{"width", 64}, {"height", 64}, {nullptr, 0}};
    // The test's own reference keeps this pointer valid after the first removal, for the second
    // attempt.
    NPLNode *middle = NPLNodeCreate("Crop", 0, crop);
    NPLSceneAppendNode(scene, middle, 0);
    NPLNode *monitor = collected.monitorNode();
    NPLSceneAppendNode(scene, monitor, 0);
    NPLNodeRelease(monitor);

    // At 32x32 the picture is smaller than the 64x64 crop, so the crop has nothing to cut.
    NPLAVPacket *picture = solidI420(32, 32, 16, 128, 128);
    NPLAVSourcePushPacket(source, picture);
    EXPECT_EQ(NPLSceneRemoveNode(scene, middle), 0);
    EXPECT_NE(NPLSceneRemoveNode(scene, middle), 0) << "a node leaves its scene once";
    NPLAVSourcePushPacket(source, picture);
    // Read without waiting: the first picture must have arrived within its push, and one from the
    // second push would show here as a 2.
    EXPECT_EQ(collected.count(), 1u);
    NPLAVPacketRelease(picture);
    NPLNodeRelease(middle);
    NPLNodeRelease(source);
    NPLSceneDestroy(scene);
}

TEST_F(NplMedia, mutedAndPausedSourcesSendNothing)
{
    Collector collected;
    NPLScene *scene = NPLSceneCreate(0);
    NPLNode *source = NPLAVSourceCreate();
    NPLSceneAddNode(scene, source);
    NPLNode *monitor = collected.monitorNode();
    NPLSceneAppendNode(scene, monitor, 0);
    NPLNodeRelease(monitor);
    NPLAVPacket *picture = solidI420(16, 16, 16, 128, 128);

    // The property is passed as a single byte together with its size. Mute is switched off again
    // before the pause, so each state is tested alone.
    const uint8_t on = 1, off = 0;
    EXPECT_EQ(NPLNodeSetProperty(source, "mute", &on, 1), 0);
    NPLAVSourcePushPacket(source, picture);
    EXPECT_EQ(NPLNodeSetProperty(source, "mute", &off, 1), 0);
    NPLNodePause(source);
    NPLAVSourcePushPacket(source, picture);
    EXPECT_EQ(collected.count(), 0u);
    NPLNodeUnpause(source);
    NPLAVSourcePushPacket(source, picture);
    // Exactly one: pictures pushed while muted or paused are dropped, not held back and sent on
    // resuming.
    EXPECT_EQ(collected.count(), 1u);
    NPLAVPacketRelease(picture);
    NPLNodeRelease(source);
    NPLSceneDestroy(scene);
}

TEST_F(NplMedia, unknownKindsAndMissingParametersMakeNoNode)
{
    EXPECT_EQ(NPLNodeCreate("Nonsense", 0, nullptr), nullptr);
    EXPECT_EQ(NPLNodeCreate("Crop", 0, nullptr), nullptr);
    EXPECT_EQ(NPLNodeCreate("ScreenCapture", 0, nullptr), nullptr);
    EXPECT_EQ(NPLNodeCreate("PacketMonitor", 0, nullptr), nullptr);
    // A missing device fails when the camera is created, not later at its start. As with the other
    // refusals, the fixture also checks that nothing half-built stays alive.
    EXPECT_EQ(NPLAVCameraCreate("v4l2:/dev/no-such-camera", "YUV420P", 360, 360, 24), nullptr);
    EXPECT_EQ(NPLAVCameraCreate("test:red", "NV12", 360, 360, 24), nullptr);
}

// Pictures through a VP8 publish node, the bytes a hub would carry, and a
// receiver: what decodes is the colour that went in.
TEST_F(NplMedia, videoCrossesAnEncoderAndADecoder)
{
    Collector received;
    NPLHubReceiver *receiver = NPLHubReceiverCreate("none", &Collector::onFrame, &received);
    // Reaches the callback through its user pointer, since a lambda that captures can't become a C
    // function pointer. The counter is atomic because packets may be sent from a thread other than
    // the test's.
    struct Wire
    {
        NPLHubReceiver *receiver;
        std::atomic<int> videoPackets{0};
    } wire{receiver};
    const auto send = [](void *user, uint16_t channel, uint16_t id, const uint8_t *data, uint32_t size) {
        auto *w = static_cast<Wire *>(user);
        EXPECT_EQ(channel, NPL_MEDIA_CHANNEL);
        if (id == NPL_MEDIA_VIDEO)
            ++w->videoPackets;
        // Every message is passed on, whatever its id; only the video ones are counted.
        NPLHubReceiverDeliver(w->receiver, id, data, size);
    };
    NPLScene *scene = NPLSceneCreate(0);
    NPLNode *source = NPLAVSourceCreate();
    NPLSceneAddNode(scene, source);
    NPLNode *publish = NPLHubVideoPublish(scene, send, &wire);
    ASSERT_TRUE(publish);
    // The receiving node comes first, then the node it takes its pictures from.
    ASSERT_EQ(NPLSceneConnectNodes(scene, publish, source), 0);

    NPLAVPacket *green = solidI420(320, 240, 145, 54, 34);
    // A codec may hold back its first pictures, so the same one is pushed until three come out, at
    // most 30 times, or about 600 ms of pauses.
    for (int i = 0; i < 30 && received.count() < 3; ++i) {
        NPLAVSourcePushPacket(source, green);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(received.waitFor(3));
    NPLAVPacketRelease(green);
    EXPECT_GT(wire.videoPackets.load(), 0);
    int width = 0, height = 0;
    NPLAVPacketGetVideoPlanes(received.last(), nullptr, nullptr, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    const Yuv mean = meanOf(received.last());
    // Wider than in the chain test, because VP8 is lossy. The values are BT.601 green.
    EXPECT_NEAR(mean.y, 145, 6);
    EXPECT_NEAR(mean.u, 54, 6);
    EXPECT_NEAR(mean.v, 34, 6);
    NPLNodeRelease(publish);
    NPLNodeRelease(source);
    // The scene goes before the receiver, because its publish node delivers into that receiver
    // through wire.
    NPLSceneDestroy(scene);
    NPLHubReceiverDestroy(receiver);
}

// A generated test camera gives pictures of the asked size once started,
// and none after it is stopped.
TEST_F(NplMedia, testCameraRunsBetweenStartAndStop)
{
    Collector collected;
    NPLScene *scene = NPLSceneCreate(0);
    NPLNode *camera = NPLAVCameraCreate("test:blue", "YUV420P", 360, 360, 24);
    ASSERT_TRUE(camera);
    NPLSceneAddNode(scene, camera);
    NPLNode *monitor = collected.monitorNode();
    NPLSceneAppendNode(scene, monitor, 0);
    NPLNodeRelease(monitor);
    // At 24 pictures a second, 100 ms would be enough for two if the camera ran by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(collected.count(), 0u) << "a camera waits for its start";

    EXPECT_EQ(NPLNodeRaiseEvent(camera, NPL_NODE_START, 0), 0);
    // Two pictures show that the camera keeps running rather than sending a single one.
    ASSERT_TRUE(collected.waitFor(2));
    NPLNodeRaiseEvent(camera, NPL_NODE_STOP, 0);
    int width = 0, height = 0;
    NPLAVPacketGetVideoPlanes(collected.last(), nullptr, nullptr, &width, &height);
    EXPECT_EQ(width, 360);
    EXPECT_EQ(height, 360);
    const Yuv mean = meanOf(collected.last());
    EXPECT_NEAR(mean.y, 41, 4); // BT.601 blue
    EXPECT_NEAR(mean.u, 240, 4);
    EXPECT_NEAR(mean.v, 110, 4);
    // Taken after the stop call has returned. The 150 ms that follow would hold about three more
    // pictures if the camera were still running.
    const size_t stopped = collected.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(collected.count(), stopped);
    NPLNodeRelease(camera);
    NPLSceneDestroy(scene);
}
