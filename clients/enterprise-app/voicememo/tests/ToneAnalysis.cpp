/*
 * Measures raw 16-bit sound for the tests. Both public functions decode the bytes to doubles
 * first; the frequency search then runs one Goertzel pass per candidate, coarse and then fine,
 * while the level takes a single sum.
 */
#include "ToneAnalysis.h"

#include <QtEndian>
#include <QVector>

#include <cmath>

namespace {

QVector<double> decode(const QByteArray &samples)
{
    // Integer division leaves out an odd last byte: 5 bytes give 2 samples.
    QVector<double> out(samples.size() / 2);
    for (int i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(samples.constData() + 2 * i);
    return out;
}

double power(const QVector<double> &x, double frequency, int rate)
{
    const double w = 2 * M_PI * frequency / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s = v + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

} // namespace

double dominantFrequency(const QByteArray &samples, int rate)
{
    QVector<double> x = decode(samples);
    // A second is plenty, and keeps the scan quick.
    if (x.size() > rate)
        x = x.mid((x.size() - rate) / 2, rate);
    double best = 0, bestPower = 0;
    for (double f = 50; f < rate / 2.0; f += 2) {
        const double p = power(x, f, rate);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    // For a single tone the coarse winner is close, so a finer scan around it is enough: 440.6 Hz
    // is first found near 440.
    for (double f = best - 2; f <= best + 2; f += 0.1) {
        const double p = power(x, f, rate);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return bestPower > 0 ? best : 0;
}

double rms(const QByteArray &samples)
{
    const QVector<double> x = decode(samples);
    double sum = 0;
    for (double v : x)
        sum += v * v;
    return x.isEmpty() ? 0 : std::sqrt(sum / x.size());
}
