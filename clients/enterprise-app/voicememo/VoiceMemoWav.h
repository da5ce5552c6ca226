#pragma once

#include <QAudioFormat>
#include <QByteArray>

// The WAV form a voice memo travels in: a 44-byte PCM header, then the
// samples. Reading walks the RIFF chunks and never reads past the bytes.
namespace VoiceMemoWav {

constexpr int headerSize = 44;

// The header for `dataSize` sample bytes in `format`, then the samples.
QByteArray build(const QAudioFormat &format, const QByteArray &samples);

// Position of the chunk with this id, from the first chunk on (byte 12),
// within the first `limit` bytes of `file`; -1 when the walk finds none or
// leaves the bytes. With requireWhole the chunk's payload must also lie
// inside.
int findChunk(const QByteArray &file, const char id[4], int limit, bool requireWhole);

// The format of the "fmt " chunk at `at`: RIFX marks big-endian samples,
// 8-bit samples are unsigned. The integers are little-endian either way.
QAudioFormat readFormat(const QByteArray &file, int at);

} // namespace VoiceMemoWav
