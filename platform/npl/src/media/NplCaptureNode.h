// A capture device as a source node: a camera (V4L2, or a generated test
// picture) giving I420 pictures of the asked size, or a sound input
// (PulseAudio) giving 16-bit packets. Device names are set as element
// properties, never written into a pipeline description.
#pragma once

#include "NplGstPipeline.h"
#include "NplNode.h"

#include <mutex>
#include <string>

class NplCaptureNode : public NPLNode
{
public:
    // Null when the camera cannot be opened.
    // A machine without a camera (a test display, a demo) may be given a
    // generated one: ZEMVO_TEST_CAMERA names one of videotestsrc's
    // patterns ("ball", "smpte"). Its camera name ("test:ball"), listed
    // after the V4L2 devices; empty when not asked for or not a plain word.
    static std::string generatedCameraName();
    static NplCaptureNode *createCamera(const std::string &name, int width, int height, int framesPerSecond);
    // Null when the input cannot be opened; it runs from the start.
    static NplCaptureNode *createAudioIn(const std::string &device, int sampleRate, int channels, int bufferSize);

    int raiseEvent(int event, int64_t value) override;
    void shutdown() override;

protected:
    ~NplCaptureNode() override;

private:
    enum class Media { Video, Audio };
    NplCaptureNode(Media media, std::string description, std::string element, std::string property,
                   std::string value);

    bool play();
    void onSample(GstSample *sample);

    const Media m_media;
    const std::string m_description;
    const std::string m_element;  // the element the device is set on
    const std::string m_property; // "device" or "pattern"
    const std::string m_value;
    std::mutex m_mutex;
    npl::GstPipeline m_pipeline; // guarded by m_mutex
};
