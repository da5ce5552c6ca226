// One GStreamer pipeline from a launch description, with an "appsrc"
// named src to push buffers into and an "appsink" named sink whose
// samples reach a handler on GStreamer's streaming thread.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <string>

namespace npl {

class GstPipeline
{
public:
    // Takes the sample's buffer for the length of the call.
    using SampleHandler = std::function<void(GstSample *sample)>;

    GstPipeline() = default;
    ~GstPipeline();
    GstPipeline(const GstPipeline &) = delete;
    GstPipeline &operator=(const GstPipeline &) = delete;

    using Configure = std::function<void(GstElement *pipeline)>;

    // Builds, lets `configure` set element properties, and plays; false
    // (with a log line) when an element is missing or the pipeline cannot
    // start.
    bool start(const std::string &description, SampleHandler onSample, const Configure &configure = {});
    // Stops and frees; waits for the streaming threads.
    void stop();
    bool running() const { return m_pipeline != nullptr; }

    // Pushes a buffer into "src" (the pipeline takes it).
    bool push(GstBuffer *buffer);

private:
    static GstFlowReturn onNewSample(GstElement *sink, gpointer self);

    GstElement *m_pipeline = nullptr;
    GstElement *m_source = nullptr;
    SampleHandler m_onSample;
};

// GStreamer is started once per process.
void ensureGstreamer();

} // namespace npl
