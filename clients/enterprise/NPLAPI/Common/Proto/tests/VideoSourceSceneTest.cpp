// The call's video and sound source scenes over the real media side:
// camera chains (a generated camera, and none at all), the self-view,
// screen capture of a known picture on a private X server with the
// program's own window left out, and the microphone scene without a
// sound server.
#include "AudioSourceScene.h"
#include "LocalPreviewSink.h"
#include "VideoSourceScene.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Node parameters carry integers, so pointers travel as int64_t.
int64_t ptr(const void *p)
{
    return int64_t(reinterpret_cast<intptr_t>(p));
}

// Pictures that reached a node standing where the hub's publish node is.
struct Frames : LocalPreviewSink
{
    // Guards pictures, which the monitor callback extends while the test waits or counts.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<NPLAVPacket *> pictures;
    // Counted outside the mutex, hence atomic.
    std::atomic<int> previews{0};

    ~Frames() override
    {
        for (NPLAVPacket *p : pictures)
            NPLAVPacketRelease(p);
    }
    void deliverLocalPreview(NPLAVPacket *) override { ++previews; }

    // Static because the node takes a plain function pointer; self is the Frames object given as
    // userData. The packet is retained so that it outlives the callback, and the destructor gives
    // that count back.
    static void onMonitor(void *self, int event, NPLAVPacket *packet, const NPLAVFormat *)
    {
        if (event != NPL_MONITOR_FRAME)
            return;
        auto *f = static_cast<Frames *>(self);
        std::lock_guard<std::mutex> lock(f->mutex);
        f->pictures.push_back(NPLAVPacketRetain(packet));
        f->arrived.notify_all();
    }
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(20), [&] { return pictures.size() >= count; });
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pictures.size();
    }
    // A node in the scene that plays the publish sink.
    NPLNode *sinkIn(NPLScene *scene)
    {
        // The entry with a null name ends the list. The node keeps a bare pointer to this object,
        // so Frames must outlive the scene; the tests declare it before the scene for that reason.
        const NPLParam params[] = {{"callback", ptr(reinterpret_cast<void *>(&onMonitor))}, {"userData", ptr(this)}, {nullptr, 0}};
        NPLNode *node = NPLNodeCreate("PacketMonitor", 0, params);
        NPLSceneAddNode(scene, node);
        // Gives up the creator's count: the scene keeps the node alive and the returned pointer is
        // borrowed.
        NPLNodeRelease(node);
        return node;
    }
};

// Mean Y, U, V of a rectangle of an I420 picture.
std::array<double, 3> meanOf(NPLAVPacket *picture, int x0, int y0, int w, int h)
{
    uint8_t *planes[3];
    int strides[3];
    NPLAVPacketGetVideoPlanes(picture, planes, strides, nullptr, nullptr);
    std::array<double, 3> mean{};
    for (int p = 0; p < 3; ++p) {
        // U and V have half the resolution in both directions. For x0 = 20 and w = 160, Y covers
        // columns 20 to 179 and the chroma planes 10 to 89.
        const int shift = p ? 1 : 0;
        double sum = 0;
        int n = 0;
        for (int y = y0 >> shift; y < (y0 + h) >> shift; ++y)
            for (int x = x0 >> shift; x < (x0 + w) >> shift; ++x, ++n)
                sum += planes[p][y * strides[p] + x];
        // An empty rectangle gives 0 instead of a division by zero.
        mean[size_t(p)] = n ? sum / n : 0;
    }
    return mean;
}

// Compares the count of live media objects around each test. TearDown runs after the test body's
// locals are destroyed, so the scenes are already gone when the count is compared.
class SourceScenes : public ::testing::Test
{
protected:
    void SetUp() override { m_baseline = NPLMediaLiveObjects(); }
    void TearDown() override { EXPECT_EQ(NPLMediaLiveObjects(), m_baseline) << "a node outlived its scene"; }
    int64_t m_baseline = 0;
};

} // namespace

TEST_F(SourceScenes, sameCameraTwiceBuildsNothingNewAnotherReplacesTheChain)
{
    VideoSourceScene video;
    video.InitCameraCapture(360, 360, 24, "test:red");
    ASSERT_TRUE(video.isActive());
    ASSERT_EQ(video.mode(), VideoSourceScene::Camera);
    NPLNode *first = video.OutputNode();
    ASSERT_TRUE(first);
    // The count with one complete chain is the reference: the repeated request must not add to it,
    // and the change to blue must end at the same number, with the old nodes gone and as many new
    // ones in place.
    const int64_t live = NPLMediaLiveObjects();
    video.InitCameraCapture(360, 360, 24, "test:red");
    EXPECT_EQ(video.OutputNode(), first);
    EXPECT_EQ(NPLMediaLiveObjects(), live);

    video.InitCameraCapture(360, 360, 24, "test:blue");
    EXPECT_TRUE(video.isActive());
    EXPECT_EQ(NPLMediaLiveObjects(), live) << "the old chain's nodes left the scene";
}

// No camera: a plain source stands in and the scene can still publish.
TEST_F(SourceScenes, withoutACameraTheSourceNodeIsTheOutput)
{
    VideoSourceScene video;
    video.InitCameraCapture(360, 360, 24, "v4l2:/dev/no-such-camera");
    EXPECT_TRUE(video.isActive());
    EXPECT_EQ(video.mode(), VideoSourceScene::Camera);
    NPLNode *output = video.OutputNode();
    ASSERT_TRUE(output);
    // A successful push of a small picture serves as the check on what kind of node the output is.
    NPLAVPacket *picture = NPLAVPacketCreateVideo("YUV420P", 8, 8);
    EXPECT_EQ(NPLAVSourcePushPacket(output, picture), 0) << "the output is the plain source";
    NPLAVPacketRelease(picture);
}

// Frames stands at both ends here: as preview sink it counts self-view pictures, and through its
// monitor node it collects what would be published. Pictures reach the monitor before the first
// unmute, while the preview count stays 0.
TEST_F(SourceScenes, cameraReachesTheSinkAndTheSelfViewOnlyOnceUnmuted)
{
    Frames frames;
    VideoSourceScene video(&frames);
    video.InitCameraCapture(360, 360, 24, "test:green");
    video.setPublishSink(frames.sinkIn(video.scene()));
    video.ConnectCameraToSink();
    ASSERT_TRUE(frames.waitFor(3));
    EXPECT_EQ(frames.previews.load(), 0) << "the self-view waits for the first unmute";
    EXPECT_EQ(video.reportedWidth(), 360);

    video.SetVideoMuted(false);
    // Counting from here makes the wait depend on pictures that arrive after the unmute, not on
    // the earlier ones.
    const size_t before = frames.count();
    ASSERT_TRUE(frames.waitFor(before + 3));
    EXPECT_GT(frames.previews.load(), 0);

    video.SetVideoMuted(true);
    // Lets a picture already on its way arrive before the count is taken; the check below still
    // allows one straggler.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const size_t muted = frames.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(frames.count(), muted + 1) << "a muted camera sends nothing";
}

// No publish sink is set, so connecting must only print the error and leave the scene in screen
// mode.
TEST_F(SourceScenes, screenToSinkWithoutASinkChangesNothing)
{
    VideoSourceScene video;
    video.InitCameraCapture(360, 360, 24, "test:red");
    video.InitScreenCapture(5, 0, false, {});
    ASSERT_EQ(video.mode(), VideoSourceScene::Screen);
    testing::internal::CaptureStdout();
    video.ConnectScreenToSink();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: screen sharing nodes are not ready\n");
    EXPECT_EQ(video.mode(), VideoSourceScene::Screen);
}

// A window of a known colour on the private X server is shared as that
// colour; the program's own window over it comes out black.
TEST_F(SourceScenes, sharedScreenShowsThePatternWithoutOwnWindows)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "needs an X server (runs under xvfb-run)";
    const int screen = DefaultScreen(display);
    const auto window = [&](int x, int y, int w, int h, unsigned long colour) {
        XSetWindowAttributes attributes;
        attributes.background_pixel = colour;
        // Keeps a window manager from moving or framing the windows, so the coordinates sampled
        // below hold. The value mask names the two attributes set here; the others are not read.
        attributes.override_redirect = True;
        Window id = XCreateWindow(display, RootWindow(display, screen), x, y, unsigned(w), unsigned(h), 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect,
                                  &attributes);
        // Raising on map puts the window created later on top, so own covers the right half of
        // pattern.
        XMapRaised(display, id);
        XClearWindow(display, id);
        return id;
    };
    const Window pattern = window(0, 0, 400, 300, 0xff0000); // red
    const Window own = window(200, 0, 200, 300, 0x00ff00);   // the program's, green
    // Waits until the server has handled the requests, so both windows exist before capture
    // starts.
    XSync(display, False);

    Frames frames;
    VideoSourceScene video;
    // X window ids fit in 32 bits, so INT64_MAX matches no window and must not disturb the
    // exclusion of the real one.
    video.InitScreenCapture(5, 0, false, {int64_t(own), INT64_MAX});
    video.setPublishSink(frames.sinkIn(video.scene()));
    video.ConnectScreenToSink();
    ASSERT_TRUE(frames.waitFor(2));
    video.EndScreenCapture();
    // The wait for two pictures makes back() valid, and the retained count keeps the picture
    // usable after capture has ended.
    NPLAVPacket *picture = frames.pictures.back();
    int width = 0, height = 0;
    NPLAVPacketGetVideoPlanes(picture, nullptr, nullptr, &width, &height);
    EXPECT_EQ(width, DisplayWidth(display, screen));
    EXPECT_EQ(height, DisplayHeight(display, screen));
    // Columns 20 to 179 lie in the uncovered half of the pattern, clear of the edge at 200. Full
    // red in limited-range BT.601 is about Y 81, U 90, V 240.
    const auto red = meanOf(picture, 20, 20, 160, 260);
    EXPECT_NEAR(red[0], 81, 4);
    EXPECT_NEAR(red[1], 90, 4);
    EXPECT_NEAR(red[2], 240, 4);
    // Columns 220 to 379 lie inside the own window. Black is 16, 128, 128; green would give about
    // 145, 54, 34 and the red beneath 81, 90, 240, so neither passes the tolerance of 4.
    const auto hidden = meanOf(picture, 220, 20, 160, 260);
    EXPECT_NEAR(hidden[0], 16, 4) << "the own window is left out, black";
    EXPECT_NEAR(hidden[1], 128, 4);
    EXPECT_NEAR(hidden[2], 128, 4);

    video.RemoveScreenNodes();
    XDestroyWindow(display, own);
    XDestroyWindow(display, pattern);
    XCloseDisplay(display);
}

// Without a sound server the input cannot be opened: the scene stays
// inactive and holds no input.
TEST_F(SourceScenes, microphoneThatCannotOpenLeavesTheSceneInactive)
{
    // Set before the scene is created, so that its attempt to open an input meets a socket path
    // that does not exist. The variable belongs to the whole process and is removed again at the
    // end.
    setenv("PULSE_SERVER", "unix:/nonexistent/zemvo-no-sound", 1);
    AudioSourceScene audio;
    audio.InitAudioSource(48000, 1, 16, "");
    EXPECT_FALSE(audio.isActive());
    EXPECT_EQ(audio.inputNode(), nullptr);
    // Switching on an inactive scene must not bring an input into being either.
    audio.SwitchInput("other");
    EXPECT_EQ(audio.inputNode(), nullptr);
    unsetenv("PULSE_SERVER");
}
