// Voice memos: the application's one recorder, published to the window,
// and the upload of what it hands over; the bubble's player type.
#include "zemvoQuickMain.h"

#include "VoiceMemoPlayback.h"
#include "VoiceMemoRecorder.h"
#include "WindowFileTransfers.h"

#include <QQmlContext>
#include <QQmlEngine>

void zemvoQuickMain::createVoiceMemos()
{
    static const bool registered = [] {
        qmlRegisterUncreatableType<VoiceMemoRecorder>("zemvoapp.interfaces", 1, 0, "VoiceMemoRecorder",
                                                      QStringLiteral("This type is not instantiable"));
        qmlRegisterType<VoiceMemoPlayback>("VoiceMemoPlayback", 1, 0, "VoiceMemoPlayback");
        return true;
    }();
    Q_UNUSED(registered)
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
