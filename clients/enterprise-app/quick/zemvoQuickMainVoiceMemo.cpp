// Voice memos: the application's one recorder, published to the window,
// and the upload of what it hands over; the bubble's player type.
#include "zemvoQuickMain.h"

#include "VoiceMemoQmlTypes.h"
#include "VoiceMemoRecorder.h"
#include "WindowFileTransfers.h"

#include <QQmlContext>

void zemvoQuickMain::createVoiceMemos()
{
    registerVoiceMemoQmlTypes();
    m_voiceMemoRecorder = std::make_unique<VoiceMemoRecorder>([this](const QString &text, const QString &title) {
        showNewMessageBox(text, title, {}, 0, true, QString());
    });
    connect(m_voiceMemoRecorder.get(), &VoiceMemoRecorder::uploadAccepted, this,
            &zemvoQuickMain::slotVoiceMemoUploadAccepted);
    m_rootContext->setContextProperty(QStringLiteral("voiceMemoRecorder"), m_voiceMemoRecorder.get());
}

void zemvoQuickMain::slotVoiceMemoUploadAccepted(FileSharePrepareItem item, QByteArray audioWave)
{
    if (!item.accepted || item.convo.isEmpty())
        return;
    fileTransfers()->uploadVoiceMemo(item.convo, item.newFileName, audioWave, item.duration);
}
