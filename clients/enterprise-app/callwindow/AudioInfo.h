#pragma once

#include <QAudioFormat>
#include <QIODevice>

// The microphone meter's sink: every block the capture writes becomes a
// peak level from 0.0 to 1.0 of the format's full scale. Nothing can be
// read back. Lives on the thread that writes into it.
class AudioInfo : public QIODevice
{
    Q_OBJECT
public:
    explicit AudioInfo(const QAudioFormat &format);

    double level() const { return m_level; }
    quint32 maxAmplitude() const { return m_maxAmplitude; }

    // The largest magnitude of the samples of a block in that format.
    static quint32 peakOf(const QAudioFormat &format, const char *data, qint64 length);
    // The full scale of the format; 0 for a format no level is taken of.
    static quint32 fullScaleOf(const QAudioFormat &format);

signals:
    void update();

protected:
    qint64 readData(char *data, qint64 maxLength) override;
    qint64 writeData(const char *data, qint64 length) override;

private:
    const QAudioFormat m_format;
    const quint32 m_maxAmplitude;
    double m_level = 0.0;
};
