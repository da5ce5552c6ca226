/*
 * Takes a memo from the microphone to a finished WAV. record() fills m_recordBuffer, stop() ends
 * the input, convert() copies the bytes to m_previewBuffer, and play() and sendVoiceMemo() work
 * from that copy. Most steps check m_state and fall back to Idle when called out of turn. The
 * audio devices report their changes to the two handlers, which set the matching state, so a call
 * such as stop() or pause() takes effect when its report arrives. sendNow() ends the path: it
 * emits the WAV and returns to Idle.
 */
#include "VoiceMemoRecorder.h"

#include "VoiceMemoWav.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QLoggingCategory>
#include <QSignalBlocker>
#include <QStringList>

// The one definition of the category; VoiceMemoPlayback.cpp declares it and logs to it as well.
Q_LOGGING_CATEGORY(lcVoiceMemo, "zemvo.voicememo")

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

// m_requestedFormat is declared before m_recordFormat in the class, so it is already set when it
// is copied here. Swapping the two members would break that.
VoiceMemoRecorder::VoiceMemoRecorder(MessageSink showMessage, QObject *parent)
    : QObject(parent), m_showMessage(std::move(showMessage)), m_requestedFormat(requestedFormat()),
      m_recordFormat(m_requestedFormat)
{
    // Both types travel as signal arguments; registration by name lets queued connections carry
    // them.
    qRegisterMetaType<QAudio::State>("QAudio::State");
    qRegisterMetaType<FileSharePrepareItem>("FileSharePrepareItem");
}

// The pending send is cleared first: release() stops the output, and its StoppedState report would
// otherwise still send the memo.
VoiceMemoRecorder::~VoiceMemoRecorder()
{
    clearPendingSend();
    release();
    goIdle();
}

// One second in this format takes 8000 * 2 = 16000 bytes.
QAudioFormat VoiceMemoRecorder::requestedFormat()
{
    QAudioFormat format;
    format.setSampleRate(8000);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

void VoiceMemoRecorder::setState(State state)
{
    m_state = state;
    emit stateChanged();
}

void VoiceMemoRecorder::goIdle()
{
    setState(Idle);
}

void VoiceMemoRecorder::clearPendingSend()
{
    m_pendingVGroupId.clear();
    m_sendAfterStop = false;
}

void VoiceMemoRecorder::tell(const QString &text, const QString &title)
{
    if (m_showMessage)
        m_showMessage(text, title);
}

// Stopping can report back into the handlers and change m_state, so callers that must end in Idle
// set it afterwards. deleteLater() is needed because this can run inside the output's own
// stateChanged signal, by way of sendNow(). The recorded bytes stay in the closed buffers.
void VoiceMemoRecorder::release()
{
    if (m_audioInput) {
        m_audioInput->stop();
        m_audioInput->disconnect(this);
        m_audioInput->deleteLater();
        m_audioInput = nullptr;
    }
    if (m_audioOutput) {
        if (m_audioOutput->state() != QAudio::StoppedState)
            m_audioOutput->stop();
        m_audioOutput->disconnect(this);
        m_audioOutput->deleteLater();
        m_audioOutput = nullptr;
    }
    if (m_recordBuffer.isOpen())
        m_recordBuffer.close();
    if (m_previewBuffer.isOpen())
        m_previewBuffer.close();
}

// The format the bytes in m_previewBuffer are in, once convert() has run. Preview and WAV header
// must both use it, or the memo plays at the wrong speed.
QAudioFormat VoiceMemoRecorder::chosenFormat() const
{
    return m_useRecordFormat ? m_recordFormat : m_requestedFormat;
}

void VoiceMemoRecorder::record()
{
    qCInfo(lcVoiceMemo) << "start record";
    if (m_state != Idle)
        return;
    setState(Initialize);
    const QString noMicText = tr("A microphone cannot be detected. Please enable your microphone settings to record.");
    const QString noMicTitle = tr("No Microphone Found");
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull()) {
        qCInfo(lcVoiceMemo) << "unable to access audio information";
        // Idle comes before the message, so a new record() is accepted by the time the user sees
        // it.
        goIdle();
        tell(noMicText, noMicTitle);
        return;
    }
    qCInfo(lcVoiceMemo).noquote() << "Supported codecs : " + device.supportedCodecs().join(QLatin1Char(','));
    qCInfo(lcVoiceMemo).noquote() << "Supported sample sizes : " + joined(device.supportedSampleSizes());
    qCInfo(lcVoiceMemo).noquote() << "Supported sample rates : " + joined(device.supportedSampleRates());
    QStringList names;
    const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
    for (const QAudioDeviceInfo &each : devices)
        names << each.deviceName();
    qCInfo(lcVoiceMemo).noquote() << "Found devices : " + names.join(QLatin1Char(','));
    if (devices.isEmpty()) {
        qCInfo(lcVoiceMemo) << "Unable to find any microphones";
        goIdle();
        tell(noMicText, noMicTitle);
        return;
    }
    m_recordFormat = m_requestedFormat;
    if (!device.isFormatSupported(m_requestedFormat)) {
        m_recordFormat = device.nearestFormat(m_requestedFormat);
        qCInfo(lcVoiceMemo) << "Nearest sample type: " << m_recordFormat.sampleType();
    }
    // Recording goes on in the nearest format when the device lacks the wished one. If that is
    // 44100 Hz instead of 8000, this becomes true, and after convert() the WAV header says 44100.
    m_formatAdjusted = m_recordFormat != m_requestedFormat;
    m_useRecordFormat = false;
    // Frees the stopped input of the last recording and closes its buffer, which is then emptied
    // by Truncate.
    release();
    m_recordBuffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    m_recordedMs = 0;
    m_audioInput = new QAudioInput(device, m_recordFormat, this);
    connect(m_audioInput, &QAudioInput::stateChanged, this, &VoiceMemoRecorder::handleAudioInputStateChanged);
    m_audioInput->start(&m_recordBuffer);
    // A failed start leaves its error on the input; the half-opened recording is dropped before
    // the user is told.
    if (m_audioInput->error() != QAudio::NoError) {
        qCWarning(lcVoiceMemo).noquote() << QStringLiteral("Error: code(%1)").arg(int(m_audioInput->error()))
                                                + QLatin1Char('\n')
                                                + QStringLiteral("Can not access microphone so unable to record audio.");
        release();
        goIdle();
        tell(tr("Access to and the use of your microphone is required to record a voice memo."),
             tr("We cannot Detect a Microphone"));
    }
}

// Recording starts here, not in record(): the state changes when the device becomes active. A stop
// without error leads to StoppedRecording, which convert() requires; a stop with an error ends in
// Idle.
void VoiceMemoRecorder::handleAudioInputStateChanged(QAudio::State audioState)
{
    if (audioState == QAudio::ActiveState) {
        setState(Recording);
    } else if (audioState == QAudio::StoppedState) {
        const QAudio::Error error = m_audioInput ? m_audioInput->error() : QAudio::NoError;
        if (error != QAudio::NoError) {
            goIdle();
            qCWarning(lcVoiceMemo).noquote()
                << QStringLiteral("Error: code(%1)").arg(int(error)) + QStringLiteral("No audio was recorded.");
            tell(tr("No audio was recorded.  Could be due to unsupported audio format."), tr("No Audio was Recorded"));
        } else {
            qCInfo(lcVoiceMemo) << "Recording has stopped with no errors.";
            setState(StoppedRecording);
        }
    }
}

void VoiceMemoRecorder::stop()
{
    if (m_audioInput && m_state == Recording) {
        // The last length before the input stops counting.
        m_recordedMs = m_audioInput->processedUSecs() / 1000;
        // The input object is kept, stopped, until the next release(). StoppedRecording is set by
        // the handler.
        m_audioInput->stop();
        qCInfo(lcVoiceMemo) << "stop record";
        return;
    }
    goIdle();
}

void VoiceMemoRecorder::stopNoSave()
{
    reset();
}

// Clearing the pending send must precede release(), whose stop could otherwise trigger it. Idle
// comes last, over any state the stop reported.
void VoiceMemoRecorder::reset()
{
    clearPendingSend();
    release();
    goIdle();
}

// No sample is changed: the recorded bytes are copied as they are, and m_useRecordFormat notes
// which format describes them.
void VoiceMemoRecorder::convert()
{
    if (m_state != StoppedRecording) {
        reset();
        return;
    }
    m_useRecordFormat = m_formatAdjusted;
    if (m_previewBuffer.isOpen())
        m_previewBuffer.seek(0);
    else
        m_previewBuffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Empties what an earlier memo left, so a shorter recording does not keep the tail of a longer
    // one.
    m_previewBuffer.buffer().clear();
    m_previewBuffer.write(m_recordBuffer.data());
    m_previewBuffer.close();
    setState(Playback);
}

void VoiceMemoRecorder::play()
{
    if (m_state != Playback) {
        goIdle();
        return;
    }
    qCInfo(lcVoiceMemo) << "Playing Voice Memo.!";
    // Drops the stopped input and any earlier output. m_recordedMs keeps the recording's length,
    // which sendNow() needs after the input is gone.
    release();
    m_previewBuffer.open(QIODevice::ReadOnly);
    // Without this a send left over from before would go out when this preview stops.
    m_sendAfterStop = false;
    m_audioOutput = new QAudioOutput(chosenFormat(), this);
    connect(m_audioOutput, &QAudioOutput::stateChanged, this, &VoiceMemoRecorder::handleAudioOutputStateChanged);
    m_audioOutput->start(&m_previewBuffer);
}

void VoiceMemoRecorder::handleAudioOutputStateChanged(QAudio::State audioState)
{
    switch (audioState) {
    case QAudio::ActiveState:
        setState(Playing);
        break;
    case QAudio::SuspendedState:
        setState(Paused);
        break;
    // The samples have run out. The stop is silent and the state returns to Playback, so the memo
    // can be heard again or sent.
    case QAudio::IdleState:
        setState(StopPlaying);
        stopOutputQuietly();
        m_previewBuffer.close();
        setState(Playback);
        break;
    case QAudio::StoppedState:
        if (m_sendAfterStop) {
            // A copy, because sendNow() takes a reference and clears m_pendingVGroupId before it
            // returns.
            const QString vgroupid = m_pendingVGroupId;
            sendNow(vgroupid);
            clearPendingSend();
        } else if (m_state != Playback) {
            // In Playback the stop was ours (end of the samples, or the
            // user's stop): the memo stays ready to play again.
            goIdle();
        }
        break;
    default:
        break;
    }
}

// A stop of ours that keeps the memo ready to play again: its report must
// not end the preview.
void VoiceMemoRecorder::stopOutputQuietly()
{
    if (!m_audioOutput)
        return;
    const QSignalBlocker quiet(m_audioOutput);
    m_audioOutput->stop();
}

void VoiceMemoRecorder::pause()
{
    if (m_state == Playing && m_audioOutput) {
        m_audioOutput->suspend();
        return;
    }
    goIdle();
}

void VoiceMemoRecorder::resume()
{
    if (m_state == Paused && m_audioOutput) {
        m_audioOutput->resume();
        return;
    }
    goIdle();
}

// Stops a preview that is playing and keeps the memo; play() then starts again from the first
// sample.
void VoiceMemoRecorder::stopPlayback()
{
    if (m_state == Playing && m_audioOutput) {
        setState(StopPlaying);
        stopOutputQuietly();
        m_previewBuffer.close();
        setState(Playback);
        return;
    }
    goIdle();
}

qlonglong VoiceMemoRecorder::playbackElapsedTime()
{
    return m_audioOutput ? m_audioOutput->processedUSecs() / 1000 : 0;
}

// Asks the input while it is active and remembers the answer, so after the stop the last length is
// still returned. In milliseconds.
qlonglong VoiceMemoRecorder::recordingElapsedTime()
{
    if (m_audioInput && m_audioInput->state() == QAudio::ActiveState)
        m_recordedMs = m_audioInput->processedUSecs() / 1000;
    return m_recordedMs;
}

bool VoiceMemoRecorder::sendVoiceMemo(QString vgroupid)
{
    if ((m_state == Playing || m_state == Paused) && m_audioOutput) {
        // Both fields must be set before stop(), since the report that does the sending may arrive
        // inside that call. The result is true without waiting for it.
        m_pendingVGroupId = vgroupid;
        m_sendAfterStop = true;
        m_audioOutput->stop();
        return true;
    }
    return sendNow(vgroupid);
}

bool VoiceMemoRecorder::sendNow(const QString &vgroupid)
{
    // Built before release() and from the preview copy, so a memo has to pass through convert() to
    // be in it.
    const QByteArray wav = VoiceMemoWav::build(chosenFormat(), m_previewBuffer.data());
    if (m_audioInput && m_audioInput->state() == QAudio::ActiveState)
        m_recordedMs = m_audioInput->processedUSecs() / 1000;
    FileSharePrepareItem item;
    item.setNewFileName(tr("voice memo"));
    item.convo = vgroupid;
    item.accepted = true;
    item.duration = m_recordedMs;
    // Listeners get the item and the bytes while the state is still the old one; cleanup and Idle
    // follow.
    emit uploadAccepted(item, wav);
    clearPendingSend();
    release();
    goIdle();
    return true;
}
