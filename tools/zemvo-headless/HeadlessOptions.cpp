#include "HeadlessOptions.h"

#include <QCommandLineParser>
#include <QUrl>

namespace {

const QStringList kLevels = {"debug", "info", "warning", "critical", "off"};

// "host:port" from "https://host:port[/…]" or "host:port".
QString hostOf(const QString &address)
{
    const QUrl url = QUrl::fromUserInput(address.contains(QLatin1String("://")) ? address
                                                                               : QStringLiteral("https://") + address);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.port() <= 0)
        return QString();
    return url.host() + QLatin1Char(':') + QString::number(url.port());
}

} // namespace

QString HeadlessOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption dataDirOption("data-dir", "Data directory of this installation (created when missing).",
                                           "dir");
    const QCommandLineOption serverOption("server", "The messaging server: https://host:port.", "address");
    const QCommandLineOption caOption("ca", "The server's certificate authority (PEM), pinned.", "file");
    const QCommandLineOption keyOption("server-key", "The server's public key (Base64).", "key");
    const QCommandLineOption basicOption("basic-credential",
                                         "HTTP Basic \"user:password\" or the password alone "
                                         "(default: $ZEMVO_TEST_BASIC_CREDENTIAL).",
                                         "credential");
    const QCommandLineOption logOption("log-level", "debug, info, warning (default), critical or off.", "level");
    const QCommandLineOption clockOption("manual-call-clock",
                                         "Ring times and call durations move only by advance-call-clock.");
    const QCommandLineOption cameraOption("camera", "The call's camera: test:<pattern> or v4l2:/dev/videoN.", "name");
    const QCommandLineOption microphoneOption("microphone", "The call's sound input (default: none, no sound is sent).", "name");
    const QCommandLineOption speakerOption("speaker", "The call's sound output (default: none, nothing is played).", "name");
    const QCommandLineOption hdOption("hd-video", "The call's camera at 720 pixels square (default 360).");
    parser.addOptions({dataDirOption, serverOption, caOption, keyOption, basicOption, logOption, clockOption,
                       cameraOption, microphoneOption, speakerOption, hdOption});
    if (!parser.parse(arguments))
        return parser.errorText();
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument");
    for (const QCommandLineOption *required : {&dataDirOption, &serverOption, &caOption, &keyOption}) {
        if (parser.value(*required).isEmpty())
            return QStringLiteral("--") + required->names().constFirst() + QStringLiteral(" is required");
    }
    dataDir = parser.value(dataDirOption);
    serverHost = hostOf(parser.value(serverOption));
    if (serverHost.isEmpty())
        return QStringLiteral("--server must be https://host:port");
    caFile = parser.value(caOption);
    manualCallClock = parser.isSet(clockOption);
    camera = parser.value(cameraOption);
    microphone = parser.value(microphoneOption);
    speaker = parser.value(speakerOption);
    hdVideo = parser.isSet(hdOption);
    serverKey = parser.value(keyOption);
    if (parser.isSet(logOption)) {
        logLevel = parser.value(logOption);
        if (!kLevels.contains(logLevel))
            return QStringLiteral("--log-level must be one of ") + kLevels.join(QStringLiteral(", "));
    }
    QByteArray credential = parser.isSet(basicOption) ? parser.value(basicOption).toUtf8()
                                                      : qgetenv("ZEMVO_TEST_BASIC_CREDENTIAL");
    const int colon = credential.indexOf(':');
    const QByteArray user = colon < 0 ? QByteArray("veziz_json2") : credential.left(colon);
    basicPassword = colon < 0 ? credential : credential.mid(colon + 1);
    credential.fill('\0');
    if (user != "veziz_json" && user != "veziz_json2")
        return QStringLiteral("the Basic credential's user must be veziz_json or veziz_json2");
    if (basicPassword.isEmpty())
        return QStringLiteral("no Basic credential: give --basic-credential or $ZEMVO_TEST_BASIC_CREDENTIAL");
    production = user == "veziz_json";
    return QString();
}

QString HeadlessOptions::loggingRules() const
{
    QString rules;
    const int level = int(kLevels.indexOf(logLevel));
    const char *const types[] = {"debug", "info", "warning", "critical"};
    for (int i = 0; i < 4; ++i) {
        if (i < level)
            rules += QStringLiteral("*.%1=false\n").arg(QLatin1String(types[i]));
    }
    return rules;
}
