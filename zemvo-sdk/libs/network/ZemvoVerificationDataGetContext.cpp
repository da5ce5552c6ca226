/*
 * Requests another user's sealed video, opens the reply with dataKey and either keeps the bytes in
 * memory or writes them to files. makeRequest() returns null when the session, the name or the key
 * is lacking. processResponse() carries one status through decrypting and storing, where 1 means
 * success, and passes it on before it signals completion. Only the file branch reaches
 * storeVideo() and, after both files are written, convert(). The converter path is shared by all
 * objects and has its own mutex.
 */
#include "ZemvoVerificationDataGetContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoPrivateFiles.h"
#include "ZemvoSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

namespace {

constexpr int kServerIdHashLength = 64;
constexpr int kConverterWaitMs = 30000;

QMutex g_converterMutex;
QString g_converterPath; // empty: "ffmpeg" in the program's folder

QString converterPath()
{
    QMutexLocker lock(&g_converterMutex);
    if (!g_converterPath.isEmpty())
        return g_converterPath;
    return QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("ffmpeg");
}

} // namespace

ZemvoVerificationDataGetContext::ZemvoVerificationDataGetContext(const QString &targetUname_,
                                                                 const QByteArray &dataKey_, bool saveToFiles_,
                                                                 int requestId)
    : ZemvoRequestContext(ZemvoRequestType::VerificationDataGet, requestId)
    , targetUname(targetUname_)
    , dataKey(dataKey_)
    , saveToFiles(saveToFiles_)
{
    qRegisterMetaType<ZemvoVerificationDataGetContext *>("ZemvoVerificationDataGetContext*");
}

ZemvoVerificationDataGetContext::~ZemvoVerificationDataGetContext()
{
    dataKey.fill('\0');
    videoData.fill('\0');
}

// Only ASCII digits and letters pass, so a name cannot hold a separator or a dot; QChar::isDigit()
// would also let other scripts' digits through.
bool ZemvoVerificationDataGetContext::isServerIdHash(const QString &text)
{
    if (text.size() != kServerIdHashLength)
        return false;
    for (const QChar c : text) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                         || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex)
            return false;
    }
    return true;
}

QString ZemvoVerificationDataGetContext::videoPath(const QString &targetUname, const QString &suffix)
{
    if (!isServerIdHash(targetUname))
        return QString();
    return getVerifyDir().absoluteFilePath(targetUname + suffix);
}

// An empty path brings back the default beside the program.
void ZemvoVerificationDataGetContext::setConverterPath(const QString &path)
{
    QMutexLocker lock(&g_converterMutex);
    g_converterPath = path;
}

// Only an empty name is refused at this point; its 64-digit form is checked in storeVideo(), where
// it becomes part of a path. The key is not used for the request text, but without it the reply
// could not be opened.
ZemvoHttpRequest *ZemvoVerificationDataGetContext::makeRequest()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session || !requireActiveSession())
        return nullptr;
    if (targetUname.isEmpty()) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, invalid target uname.";
        return nullptr;
    }
    if (dataKey.isEmpty()) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, invalid data key.";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::getVerificationDataURL(),
                                  session->getVerificationDataString(targetUname));
}

void ZemvoVerificationDataGetContext::processResponse()
{
    qint32 status = 1;
    QByteArray video;
    // The lambda's return value is 0 in every case, so trouble in decrypting shows only through s
    // or an empty video.
    apiStatus = readCoreAnswer(
        [this, &video](const QByteArray &reply, qint32 &s) {
            video = ZemvoCore::ZemvoSession::decryptVerificationData(reply, dataKey, dataVersion, s);
            return 0;
        },
        status);
    // A failed answer may leave status at 1; turning it into -2 keeps the store step below from
    // running.
    if (apiStatus != 0 && status == 1)
        status = -2;
    if (status == 1 && video.isEmpty())
        status = -2;
    if (status == 1) {
        if (saveToFiles) {
            if (!storeVideo(video))
                status = -2;
        } else {
            videoData = video;
        }
    }
    // QByteArray shares its buffer on assignment. When videoData took the bytes, fill() detaches
    // first and videoData keeps them; after the file branch the clear video is overwritten.
    video.fill('\0');
    takeCoreStatus(status);
    emit signalRequestCompleted(this);
}

// Sends the same signal as a good reply, so a listener must look at the outcome and not take the
// signal for success.
bool ZemvoVerificationDataGetContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

// The name is checked before it forms a path, so a sender cannot make us
// write outside the verify folder; the folder itself must be ours alone.
bool ZemvoVerificationDataGetContext::storeVideo(const QByteArray &video)
{
    const QString version = videoPath(targetUname, QStringLiteral(".vdata_ver"));
    const QString mp4 = videoPath(targetUname, QStringLiteral(".mp4"));
    const QString wmv = videoPath(targetUname, QStringLiteral(".wmv"));
    // The three paths come from the same name, so one empty path means that all are empty.
    if (version.isEmpty()) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, invalid target uname.";
        return false;
    }
    if (!ZemvoPrivateFiles::isOwnPrivateFolder(getVerifyDir().absolutePath())) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, the verify folder is not private.";
        return false;
    }
    if (!ZemvoPrivateFiles::writePrivateFile(version, QByteArray::number(dataVersion))
        || !ZemvoPrivateFiles::writePrivateFile(mp4, video)) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, could not store the video.";
        return false;
    }
    // Nothing comes back from the conversion: with the ".mp4" written, the download counts as
    // stored even if no ".wmv" can be made.
    convert(mp4, wmv);
    return true;
}

// The converter is started directly with fixed arguments (no shell), and
// only when it is installed.
void ZemvoVerificationDataGetContext::convert(const QString &mp4, const QString &wmv)
{
    // Done before the converter is looked for, so that a ".wmv" of an earlier video does not stay
    // beside the new ".mp4". ffmpeg, started without "-y", would also ask before overwriting it.
    if (QFileInfo::exists(wmv)) {
        qCDebug(lcNetwork).noquote() << kindName() + ": before deleting " + wmv;
        ZemvoAppContext::deleteFile(wmv);
    }
    const QString program = converterPath();
    const QFileInfo converter(program);
    if (!converter.isFile() || !converter.isExecutable()) {
        qCInfo(lcNetwork).noquote() << kindName() + ": no converter installed, the video stays as it came.";
        return;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-i"), mp4, wmv});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QIODevice::ReadOnly);
    // Blocks the calling thread for up to 30 seconds. False also comes back when the program could
    // not be started, and kill() then has nothing to end.
    if (!process.waitForFinished(kConverterWaitMs))
        process.kill();
    qCDebug(lcNetwork).noquote() << kindName() + ": qprocess/ffmpeg finished";
}
