#include "NplGstPipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <cstdio>
#include <mutex>

namespace npl {

void ensureGstreamer()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

GstPipeline::~GstPipeline()
{
    stop();
}

bool GstPipeline::start(const std::string &description, SampleHandler onSample, const Configure &configure)
{
    ensureGstreamer();
    stop();
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline || error) {
        std::fprintf(stderr, "[NPL] media pipeline cannot be built: %s\n", error ? error->message : "unknown");
        if (error)
            g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    m_pipeline = pipeline;
    m_onSample = std::move(onSample);
    m_source = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    if (GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink")) {
        if (GST_IS_APP_SINK(sink)) {
            g_object_set(sink, "emit-signals", TRUE, "sync", FALSE, nullptr);
            g_signal_connect(sink, "new-sample", G_CALLBACK(onNewSample), this);
        }
        gst_object_unref(sink);
    }
    if (configure)
        configure(pipeline);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::fprintf(stderr, "[NPL] media pipeline cannot start\n");
        stop();
        return false;
    }
    return true;
}

void GstPipeline::stop()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    if (m_source)
        gst_object_unref(m_source);
    gst_object_unref(m_pipeline);
    m_source = nullptr;
    m_pipeline = nullptr;
    m_onSample = nullptr;
}

bool GstPipeline::push(GstBuffer *buffer)
{
    if (!m_source || !GST_IS_APP_SRC(m_source)) {
        gst_buffer_unref(buffer);
        return false;
    }
    return gst_app_src_push_buffer(GST_APP_SRC(m_source), buffer) == GST_FLOW_OK;
}

GstFlowReturn GstPipeline::onNewSample(GstElement *sink, gpointer self)
{
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return GST_FLOW_OK;
    auto *pipeline = static_cast<GstPipeline *>(self);
    if (pipeline->m_onSample)
        pipeline->m_onSample(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

} // namespace npl
