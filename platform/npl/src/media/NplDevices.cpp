// Device lists: cameras from V4L2 (and a generated one when asked for),
// sound inputs and outputs from GStreamer's device monitor (PulseAudio on
// this system). Each record is 1024 bytes: the NPL name at byte 0, the
// description at byte 512.
#include "npl/NPLMedia.h"

#include "NplCaptureNode.h"
#include "NplGstPipeline.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Device = std::pair<std::string, std::string>;

int toRecords(const std::vector<Device> &devices, void **records, int *count)
{
    if (!records || !count)
        return -1;
    *count = int(devices.size());
    *records = std::calloc(devices.size() ? devices.size() : 1, NPL_DEVICE_RECORD_SIZE);
    if (!*records)
        return -1;
    auto *bytes = static_cast<char *>(*records);
    for (size_t i = 0; i < devices.size(); ++i) {
        char *record = bytes + i * NPL_DEVICE_RECORD_SIZE;
        std::strncpy(record, devices[i].first.c_str(), NPL_DEVICE_DESCRIPTION_OFFSET - 1);
        std::strncpy(record + NPL_DEVICE_DESCRIPTION_OFFSET, devices[i].second.c_str(),
                     NPL_DEVICE_RECORD_SIZE - NPL_DEVICE_DESCRIPTION_OFFSET - 1);
    }
    return 0;
}

std::vector<Device> cameras()
{
    std::vector<Device> devices;
    for (int i = 0; i < 64; ++i) {
        const std::string node = "video" + std::to_string(i);
        if (!std::filesystem::exists("/dev/" + node))
            continue;
        std::string description;
        std::ifstream name("/sys/class/video4linux/" + node + "/name");
        std::getline(name, description);
        devices.emplace_back("v4l2:/dev/" + node, description.empty() ? node : description);
    }
    if (const std::string name = NplCaptureNode::generatedCameraName(); !name.empty())
        devices.emplace_back(name, "Test pattern (" + name.substr(name.find(':') + 1) + ")");
    return devices;
}

// The device names are those the sound elements take as "device".
std::vector<Device> soundDevices(const char *klass)
{
    npl::ensureGstreamer();
    std::vector<Device> devices;
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, klass, nullptr);
    if (!gst_device_monitor_start(monitor)) {
        gst_object_unref(monitor);
        return devices;
    }
    GList *list = gst_device_monitor_get_devices(monitor);
    for (GList *item = list; item; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        gchar *label = gst_device_get_display_name(device);
        std::string name;
        // PulseAudio's devices carry the sink or source name as the object
        // property "internal-name"; others may put it in the properties.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
            gchar *internal = nullptr;
            g_object_get(device, "internal-name", &internal, nullptr);
            if (internal)
                name = internal;
            g_free(internal);
        }
        if (GstStructure *properties = name.empty() ? gst_device_get_properties(device) : nullptr) {
            if (const gchar *internal = gst_structure_get_string(properties, "device.name"))
                name = internal;
            gst_structure_free(properties);
        }
        if (!name.empty())
            devices.emplace_back(name, label ? label : name.c_str());
        g_free(label);
    }
    g_list_free_full(list, gst_object_unref);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    return devices;
}

} // namespace

extern "C" {

int NPLAVCameraEnumerate(void **records, int *count)
{
    return toRecords(cameras(), records, count);
}

int NPLAVAudioInEnumerate(void **records, int *count)
{
    return toRecords(soundDevices("Audio/Source"), records, count);
}

int NPLAVAudioOutEnumerate(void **records, int *count)
{
    return toRecords(soundDevices("Audio/Sink"), records, count);
}

void NPLAVAudioDeviceEnumerateFree(void *records)
{
    std::free(records);
}

} // extern "C"
