#include "AudioDeviceList.h"

#include "NPLProxyAdapter.h"

#include <QHash>

namespace AudioDeviceList {

void makeDeviceNamesUnique(QList<AudioDeviceEntry> &entries)
{
    QHash<QString, int> counts;
    for (AudioDeviceEntry &entry : entries) {
        const QString base = entry.name;
        for (int suffix = 0;; ++suffix) {
            const QString candidate = suffix == 0 ? base : base + QStringLiteral("(%1)").arg(suffix);
            if (counts[candidate]++ == 0) {
                entry.name = candidate;
                break;
            }
        }
    }
}

namespace {

// Qt's PulseAudio back end names its devices' realm so; ALSA's is "alsa".
const char kSoundServerRealm[] = "default";

// The calls' media opens sound devices on the sound server by its names:
// while the server lists devices, the other back ends' names (ALSA plug-in
// names, say) are left out, since a call could not open them.
QList<QAudioDeviceInfo> usableDevices(QAudio::Mode mode)
{
    const QList<QAudioDeviceInfo> all = NPLProxyAdapter::availableAudioDevices(mode);
    QList<QAudioDeviceInfo> served;
    for (const QAudioDeviceInfo &device : all) {
        if (device.realm() == QLatin1String(kSoundServerRealm))
            served.append(device);
    }
    return served.isEmpty() ? all : served;
}

} // namespace

QList<AudioDeviceEntry> entries(QAudio::Mode mode)
{
    const QAudioDeviceInfo systemDefault =
        mode == QAudio::AudioInput ? QAudioDeviceInfo::defaultInputDevice() : QAudioDeviceInfo::defaultOutputDevice();
    QList<AudioDeviceEntry> list;
    bool anyDefault = false;
    for (const QAudioDeviceInfo &device : usableDevices(mode)) {
        const bool isDefault = !systemDefault.isNull() && device == systemDefault;
        anyDefault = anyDefault || isDefault;
        list.append({device.deviceName(), isDefault, device});
    }
    if (!anyDefault && !list.isEmpty())
        list.first().isDefault = true;
    makeDeviceNamesUnique(list);
    return list;
}

QAudioDeviceInfo find(QAudio::Mode mode, const QString &name)
{
    for (const AudioDeviceEntry &entry : entries(mode)) {
        if (entry.name == name)
            return entry.info;
    }
    return QAudioDeviceInfo();
}

} // namespace AudioDeviceList
