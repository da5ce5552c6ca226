#pragma once

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QList>
#include <QString>

// One sound device as the device choice lists it: its name made unique in
// the list, whether it is the default of its kind, and the device.
struct AudioDeviceEntry
{
    QString name;
    bool isDefault = false;
    QAudioDeviceInfo info;
};

namespace AudioDeviceList {

// Devices of the same name keep it once, then get "(1)", "(2)", ... in
// list order, so that every listed name maps back to one device.
void makeDeviceNamesUnique(QList<AudioDeviceEntry> &entries);

// The system's devices of that mode, in its order, with unique names;
// the default is the one equal to the system default (without one, the
// first). Listed through the calling adapter, one caller at a time.
QList<AudioDeviceEntry> entries(QAudio::Mode mode);

// The device listed under that name; a null device when none is.
QAudioDeviceInfo find(QAudio::Mode mode, const QString &name);

} // namespace AudioDeviceList
