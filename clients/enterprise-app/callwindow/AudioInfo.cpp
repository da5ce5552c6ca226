#include "AudioInfo.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

template <typename T> T sampleAt(const QAudioFormat &format, const char *bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return format.byteOrder() == QAudioFormat::BigEndian ? qFromBigEndian(value) : qFromLittleEndian(value);
}

quint32 magnitude(const QAudioFormat &format, const char *bytes)
{
    const QAudioFormat::SampleType type = format.sampleType();
    switch (format.sampleSize()) {
    case 8:
        if (type == QAudioFormat::UnSignedInt)
            return quint8(*bytes);
        if (type == QAudioFormat::SignedInt)
            return quint32(std::abs(int(qint8(*bytes))));
        return 0;
    case 16:
        if (type == QAudioFormat::UnSignedInt)
            return sampleAt<quint16>(format, bytes);
        if (type == QAudioFormat::SignedInt)
            return quint32(std::abs(int(sampleAt<qint16>(format, bytes))));
        return 0;
    case 32:
        if (type == QAudioFormat::UnSignedInt)
            return sampleAt<quint32>(format, bytes);
        if (type == QAudioFormat::SignedInt)
            return quint32(std::llabs(qint64(sampleAt<qint32>(format, bytes))));
        if (type == QAudioFormat::Float) {
            float sample;
            const quint32 raw = sampleAt<quint32>(format, bytes);
            std::memcpy(&sample, &raw, sizeof(sample));
            // Beyond full scale (or not a number) counts as full scale.
            const double scaled = std::fabs(double(sample)) * 2147483648.0;
            return std::isfinite(scaled) ? quint32(std::min(scaled, 4294967295.0)) : 2147483647u;
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace

AudioInfo::AudioInfo(const QAudioFormat &format) : m_format(format), m_maxAmplitude(fullScaleOf(format)) {}

quint32 AudioInfo::fullScaleOf(const QAudioFormat &format)
{
    const bool unsignedInt = format.sampleType() == QAudioFormat::UnSignedInt;
    switch (format.sampleSize()) {
    case 8:
        return unsignedInt ? 255 : 127;
    case 16:
        return unsignedInt ? 65535 : 32767;
    case 32:
        return unsignedInt ? 4294967295u : 2147483647u;
    default:
        return 0;
    }
}

quint32 AudioInfo::peakOf(const QAudioFormat &format, const char *data, qint64 length)
{
    const int bytesPerSample = format.sampleSize() / 8;
    const int channels = format.channelCount();
    if (bytesPerSample <= 0 || channels <= 0)
        return 0;
    const qint64 frames = length / (bytesPerSample * channels);
    quint32 peak = 0;
    for (qint64 i = 0; i < frames * channels; ++i)
        peak = std::max(peak, magnitude(format, data + i * bytesPerSample));
    return peak;
}

qint64 AudioInfo::readData(char *, qint64)
{
    return 0;
}

qint64 AudioInfo::writeData(const char *data, qint64 length)
{
    if (m_maxAmplitude != 0) {
        const quint32 peak = std::min(peakOf(m_format, data, length), m_maxAmplitude);
        m_level = double(peak) / double(m_maxAmplitude);
    }
    emit update();
    return length;
}
