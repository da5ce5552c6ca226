/*
 * Turns a stored voice memo into sound. load() finds or requests the encrypted file,
 * loadAudioFile() decrypts it and splits it into m_header and the samples in m_audioBuffer, and
 * play() reads the format from the header and lets a QAudioOutput pull the samples from the
 * buffer. While a download is awaited, m_pollTimer calls loadAudioFile() until the file is there.
 * During playback the device drives m_state through handleAudioOutputStateChanged(), so pause()
 * and resume() merely ask the device. play() works from Playback alone; a memo that has ended is
 * Idle and needs load() again, which then reads no file.
 */
#include "VoiceMemoPlayback.h"

#include "AttachmentFileAccess.h"
#include "VoiceMemoWav.h"
#include "ZemvoFileTransferService.h"
#include "ZemvoRuntime.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSignalBlocker>
#include <QStringList>

// The category is defined in VoiceMemoRecorder.cpp, so this file links only together with that
// one.
Q_DECLARE_LOGGING_CATEGORY(lcVoiceMemo)

namespace {

template <typename T>
QString joined(const QList<T> &values)
{
    QStringList parts;
    for (const T &value : values)
        parts << QString::number(value);
    return parts.join(QLatin1Char(','));
}

} // namespace

VoiceMemoPlayback::VoiceMemoPlayback(QQuickItem *parent) : QQuickItem(parent)
{
    qRegisterMetaType<QAudio::State>("QAudio::State");
    m_pollTimer.setInterval(500);
    // Each tick tries a full load; the timer runs only between a download request and its outcome.
    connect(&m_pollTimer, &QTimer::timeout, this, &VoiceMemoPlayback::loadAudioFile);
    if (ZemvoFileTransferService *service = ZemvoCore::ZemvoRuntime::getFileTransferService())
        connect(service, &ZemvoFileTransferService::fileDownloadError, this, &VoiceMemoPlayback::onDownloadError);
}

// The buffer is a member and the output a child, so the buffer would be destroyed first. Releasing
// here stops the output while the buffer it reads still exists. After the first release() the
// second finds nothing to do.
VoiceMemoPlayback::~VoiceMemoPlayback()
{
    if (m_state == Loading)
        m_pollTimer.stop();
    if (m_state == Playing || m_state == Paused) {
        setState(StopPlaying);
        release();
    }
    release();
}

// Emits even when the state stays the same. error is announced by this signal too, so m_error must
// be set before the call or the bubble reads the old text.
void VoiceMemoPlayback::setState(State state)
{
    m_state = state;
    emit stateChanged();
}

void VoiceMemoPlayback::setSource(const QString &source)
{
    m_source = source;
    emit sourceChanged();
}

void VoiceMemoPlayback::setKey(const QString &key)
{
    m_key = key;
    emit keyChanged();
}

void VoiceMemoPlayback::setDuration(int duration)
{
    m_duration = duration;
    emit durationChanged();
}

// Closing the buffer keeps its bytes, so the same memo can be opened and played again. The output
// is stopped before it is disconnected, so a report made inside stop() still reaches the handler
// and sets Idle.
void VoiceMemoPlayback::release()
{
    if (m_audioOutput) {
        m_audioOutput->stop();
        m_audioOutput->disconnect(this);
        m_audioOutput->deleteLater();
        m_audioOutput = nullptr;
    }
    if (m_audioBuffer.isOpen())
        m_audioBuffer.close();
}

// Nothing is lost: the file stays where it is, and a later load tries again.
void VoiceMemoPlayback::fail(const QString &why)
{
    m_pollTimer.stop();
    m_error = why;
    setState(NotLoaded);
}

void VoiceMemoPlayback::load(QString guid, QString domain, QString key, QString defaultName)
{
    Q_UNUSED(defaultName)
    if (m_state == Idle) {
        setState(Playback);
        return;
    }
    if (m_state != NotLoaded)
        return;
    m_error.clear();
    setState(Loading);
    // With an empty guid the state stays Loading with no timer running; loaded() can then move it
    // on to Playback.
    if (guid.isEmpty())
        return;
    // Kept so that onDownloadError() can tell this memo's failure from those of other files.
    m_guid = guid;
    m_filePath = AttachmentFileAccess::pathOf(guid);
    setKey(key);
    if (m_filePath.isEmpty()) {
        fail(tr("This voice memo cannot be played."));
        return;
    }
    if (QFileInfo::exists(m_filePath)) {
        loadAudioFile();
        return;
    }
    if (!AttachmentFileAccess::requestDownload(guid, domain, key)) {
        fail(tr("The voice memo cannot be downloaded right now."));
        return;
    }
    m_pollTimer.start();
}

void VoiceMemoPlayback::onDownloadError(const QString &guid)
{
    // The timer, not the state, shows that a download is awaited: the first tick that finds no
    // file has already set NotLoaded.
    if (guid != m_guid || !m_pollTimer.isActive())
        return;
    fail(tr("The voice memo could not be downloaded. It may have been removed."));
}

void VoiceMemoPlayback::loadAudioFile()
{
    release();
    // The timer is left running here, so a tick that comes too early just waits for the next one,
    // 500 ms later.
    if (!QFileInfo::exists(m_filePath)) {
        setState(NotLoaded);
        return;
    }
    qCInfo(lcVoiceMemo) << "LOADED : voice memo file";
    // Stopped before decrypting, so a file that cannot be decrypted is not tried again on each
    // tick.
    m_pollTimer.stop();
    QByteArray plain;
    if (!AttachmentFileAccess::decrypt(m_key, m_filePath, plain) || plain.isEmpty()) {
        fail(tr("The voice memo could not be decrypted."));
        return;
    }
    qCInfo(lcVoiceMemo) << "DECRYPTED: voice memo file";
    m_audioBuffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    qCInfo(lcVoiceMemo) << "READ: voice memo file, num of bytes: " << plain.size();
    bool loadedSamples = false;
    // The chunk need not be whole: a data size larger than the file is accepted and the bytes
    // present are played.
    const int data = plain.size() >= 12 ? VoiceMemoWav::findChunk(plain, "data", plain.size(), false) : -1;
    if (data >= 0) {
        m_headerLength = data;
        m_header = plain.left(data);
        // Skips the chunk's id and size, 8 bytes. In a memo with a 44-byte header "data" stands at
        // 36, so m_header gets bytes 0 to 35 and the samples start at 44.
        m_audioBuffer.write(plain.constData() + data + 8, plain.size() - data - 8);
    }
    // Empty both when no data chunk was found and when the chunk had no bytes after its head;
    // either way the load fails.
    if (m_audioBuffer.size() > 0) {
        qCInfo(lcVoiceMemo) << "FILE LOADED: voice memo file";
        loadedSamples = true;
    }
    m_audioBuffer.close();
    if (loadedSamples)
        setState(Playback);
    else
        fail(tr("This voice memo holds no sound that can be played."));
}

void VoiceMemoPlayback::play()
{
    if (m_state != Playback || m_header.size() < m_headerLength) {
        setState(Idle);
        return;
    }
    qCInfo(lcVoiceMemo) << "PLAYING!!!!";
    const int fmt = VoiceMemoWav::findChunk(m_header, "fmt ", m_header.size(), true);
    // readFormat() reads up to byte 23 of the chunk, so 24 bytes must be there. With "fmt " at 12
    // and a 36-byte header, 12 + 24 = 36 just fits.
    if (fmt < 0 || fmt + 24 > m_header.size()) {
        m_error = tr("This voice memo is in a format that cannot be played.");
        setState(Idle);
        return;
    }
    m_audioFormat = VoiceMemoWav::readFormat(m_header, fmt);
    qCInfo(lcVoiceMemo).noquote() << "Playback format: \n\tsampleRate: " << m_audioFormat.sampleRate()
                                  << "\n\tchannelCount: " << m_audioFormat.channelCount()
                                  << "\n\tsampleSize: " << m_audioFormat.sampleSize()
                                  << "\n\tsetByteOrder: " << m_audioFormat.byteOrder()
                                  << "\n\tsampleType: " << m_audioFormat.sampleType();
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    qCInfo(lcVoiceMemo).noquote() << "Supported codecs : " + device.supportedCodecs().join(QLatin1Char(','));
    qCInfo(lcVoiceMemo).noquote() << "Supported sample sizes : " + joined(device.supportedSampleSizes());
    qCInfo(lcVoiceMemo).noquote() << "Supported sample rates : " + joined(device.supportedSampleRates());
    QStringList names;
    for (const QAudioDeviceInfo &each : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput))
        names << each.deviceName();
    qCInfo(lcVoiceMemo).noquote() << "Found devices : " + names.join(QLatin1Char(','));
    if (!device.isNull() && !device.isFormatSupported(m_audioFormat))
        m_audioFormat = device.nearestFormat(m_audioFormat);
    // The output of an earlier run is kept after its end, so it goes now. Closing the buffer also
    // makes the next open start at the first sample.
    release();
    m_audioBuffer.open(QIODevice::ReadOnly);
    m_audioOutput = new QAudioOutput(device, m_audioFormat, this);
    connect(m_audioOutput, &QAudioOutput::stateChanged, this, &VoiceMemoPlayback::handleAudioOutputStateChanged);
    m_audioOutput->start(&m_audioBuffer);
    // A failed start shows up as the output's error, so it is checked at once and the output
    // dropped before the state returns to Idle.
    if (m_audioOutput->error() != QAudio::NoError) {
        m_error = tr("The voice memo cannot be played: no speaker is available.");
        release();
        setState(Idle);
    }
}

void VoiceMemoPlayback::handleAudioOutputStateChanged(QAudio::State audioState)
{
    switch (audioState) {
    case QAudio::ActiveState:
        setState(Playing);
        break;
    case QAudio::SuspendedState:
        setState(Paused);
        break;
    case QAudio::StoppedState:
        setState(Idle);
        break;
    // The output has run out of samples. Its signals are blocked during stop(), otherwise the
    // StoppedState report would re-enter this handler; Idle is set below instead, once the buffer
    // is closed.
    case QAudio::IdleState:
        setState(StopPlaying);
        if (m_audioOutput) {
            const QSignalBlocker quiet(m_audioOutput);
            m_audioOutput->stop();
        }
        m_audioBuffer.close();
        setState(Idle);
        break;
    default:
        break;
    }
}

// Paused is not set here but by the handler, when the device reports the suspension.
void VoiceMemoPlayback::pause()
{
    if (m_state == Playing && m_audioOutput) {
        m_audioOutput->suspend();
        return;
    }
    setState(Idle);
}

void VoiceMemoPlayback::resume()
{
    if (m_state == Paused && m_audioOutput) {
        m_audioOutput->resume();
        return;
    }
    setState(Idle);
}

// A playing or paused memo passes through StopPlaying before its output goes; its samples stay in
// the buffer.
void VoiceMemoPlayback::reset()
{
    if (m_state == Playing || m_state == Paused) {
        setState(StopPlaying);
        release();
    } else if (m_state == Loading && m_pollTimer.isActive()) {
        m_pollTimer.stop();
    }
}

void VoiceMemoPlayback::loaded()
{
    if (m_state == Loading) {
        qCInfo(lcVoiceMemo) << "LOADED!!!!";
        setState(Playback);
    } else {
        setState(Idle);
    }
}

// Milliseconds from the device's microseconds: 2500000 gives 2500. Without an output it is 0.
qlonglong VoiceMemoPlayback::playbackElapsedTime()
{
    return m_audioOutput ? m_audioOutput->processedUSecs() / 1000 : 0;
}
