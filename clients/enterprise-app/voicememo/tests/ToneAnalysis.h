#pragma once

#include <QByteArray>

// The strongest frequency (Hz, to a tenth) of 16-bit little-endian mono
// samples at `rate`, found by a Goertzel scan between 50 Hz and the
// Nyquist limit; 0 for silence.
double dominantFrequency(const QByteArray &samples, int rate);
// Root mean square of the samples, 0..32768.
double rms(const QByteArray &samples);
