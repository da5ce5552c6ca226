/*
 * Writes and reads the WAV layout for recorder and player. build() puts a fixed header before the
 * samples; for reading, findChunk() locates a chunk by its id and readFormat() takes the format
 * out of it. readFormat() does not check the length, so the caller must do that first.
 */
#include "VoiceMemoWav.h"

#include <QtEndian>

namespace {

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

quint32 get32(const QByteArray &in, int at)
{
    return qFromLittleEndian<quint32>(in.constData() + at);
}

quint16 get16(const QByteArray &in, int at)
{
    return qFromLittleEndian<quint16>(in.constData() + at);
}

} // namespace

namespace VoiceMemoWav {

QByteArray build(const QAudioFormat &format, const QByteArray &samples)
{
    const quint32 dataSize = quint32(samples.size());
    const quint32 sampleSize = quint32(format.sampleSize());
    const quint32 channels = quint32(format.channelCount());
    const quint32 rate = quint32(format.sampleRate());
    QByteArray out;
    out.reserve(headerSize + samples.size());
    out.append(format.byteOrder() == QAudioFormat::LittleEndian ? "RIFF" : "RIFX", 4);
    // Counts what follows this field: 4 for "WAVE", 24 for the fmt chunk, 8 for the data chunk's
    // head, then the samples. 16000 sample bytes give 16036.
    put32(out, dataSize + 36);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    put32(out, 16);
    put16(out, 1);
    put16(out, quint16(channels));
    put32(out, rate);
    // Bytes per second: 16 * 8000 * 1 / 8 = 16000. The next field, bytes per frame, is 16 * 1 / 8
    // = 2.
    put32(out, sampleSize * rate * channels / 8);
    put16(out, quint16(sampleSize * channels / 8));
    put16(out, quint16(sampleSize));
    out.append("data", 4);
    put32(out, dataSize);
    out.append(samples);
    return out;
}

int findChunk(const QByteArray &file, const char id[4], int limit, bool requireWhole)
{
    const qint64 end = qMin<qint64>(limit, file.size());
    // 64-bit, because a chunk may claim a size near 4 GiB, which would overflow an int. The
    // position grows by at least 8 each round, so the walk ends.
    qint64 at = 12;
    while (at + 8 <= end) {
        const qint64 size = get32(file, int(at + 4));
        if (file.mid(int(at), 4) == QByteArray(id, 4)) {
            if (requireWhole && at + 8 + size > end)
                return -1;
            return int(at);
        }
        at += 8 + size;
    }
    return -1;
}

// Offsets count from the chunk's id: tag at 8, channels at 10, rate at 12, bits at 22. The 24
// bytes from `at` must exist.
QAudioFormat readFormat(const QByteArray &file, int at)
{
    QAudioFormat format;
    const int bits = get16(file, at + 22);
    format.setSampleRate(int(get32(file, at + 12)));
    format.setChannelCount(get16(file, at + 10));
    format.setSampleSize(bits);
    format.setCodec(get16(file, at + 8) == 1 ? QStringLiteral("audio/pcm") : QString());
    format.setByteOrder(file.startsWith("RIFF") ? QAudioFormat::LittleEndian : QAudioFormat::BigEndian);
    format.setSampleType(bits == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt);
    return format;
}

} // namespace VoiceMemoWav
