/*
 * Turns the argument vector into settings on the shared ZemvoProcessValues instance and a small
 * result, in separate passes. checkUsageSwitches only looks: it either returns or ends the
 * process. readCommandLine then walks the same arguments and writes the settings, passing its loop
 * index by reference so that a helper which takes a value also moves the loop past it. The two
 * location texts in its result have the form checkDataLocation takes, which returns only if the
 * folder is usable or none was given. A mutex guards the one piece of state kept here, the error
 * reporter.
 */
#include "ZemvoCommandLine.h"

#include "ZemvoAppContext.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRuntimeLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {
// Counts encoded bytes, not characters, so a path with accented letters reaches it sooner. Exactly
// 500 still passes.
constexpr int kMaxDataLocationBytes = 500;
QMutex g_reporterMutex;
std::function<void(const QString &, const QString &)> g_reporter;

bool isSwitch(const char *argument)
{
    return argument && argument[0] == '-';
}

// A following argument that starts with a dash is not a value: in "-cdump -vdump" the first switch
// has none and the second is still read as a switch.
bool hasArgument(int argc, char **argv, int index)
{
    return index + 1 < argc && argv[index + 1] && !isSwitch(argv[index + 1]);
}

QString usageText(const QString &program, const char *const *pieces)
{
    QString text = QStringLiteral("usage ") + program;
    // The list carries no length, so the closing nullptr is what ends this loop; a new usage list
    // needs one too.
    for (; *pieces; ++pieces)
        text += QLatin1String(*pieces);
    return text;
}

// The usage is an answer to the person who asked, not a log line: plain
// text on standard output.
[[noreturn]] void printUsage(const QString &program, const char *const *pieces)
{
    const QByteArray text = (usageText(program, pieces) + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    std::exit(0);
}

const char *const kShortUsage[] = {"\n\t[-datalocation dirPath]", "\n\t[-logging]", nullptr};
const char *const kFullUsage[] = {"\n\t[-audit_msgs]", "\n\t[-cdump vgroupID]", "\n\t[-crypt]",
                                  "\n\t[-datalocation dirPath]", "\n\t[-dbdump]", "\n\t[-debugcontactbackup]",
                                  "\n\t[-debugsyncingconvos]", "\n\t[-logging]", "\n\t[-nocrypt]",
                                  "\n\t[-noexlusive]", "\n\t[-user=<username>]", "\n\t[-usercaptest numUsers]",
                                  "\n\t[-vdump]", nullptr};

// Compared whole and case-sensitively, so "-Help" does not match and ends up as an unknown switch.
bool isUsageSwitch(const QByteArray &argument)
{
    return argument == "-?" || argument == "-help" || argument == "--help";
}

// The switches Qt's application object reads itself (it takes "--x" as
// "-x"); those in the first list are followed by a value.
bool isQtSwitch(const QByteArray &argument, bool *takesValue)
{
    static const QList<QByteArray> withValue = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                                "-qwindowgeometry", "-geometry", "-qwindowicon", "-icon",
                                                "-qwindowtitle", "-title", "-session", "-style", "-stylesheet",
                                                "-display", "-name", "-visual"};
    static const QList<QByteArray> flags = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync",
                                            "-testability"};
    // "--platform" loses one dash and is looked up as "-platform". isProgramSwitch does no such
    // folding, so "--logging" counts as unknown.
    const QByteArray sw = argument.startsWith("--") ? argument.mid(1) : argument;
    *takesValue = withValue.contains(sw);
    // The forms with "=" carry their value in the same argument, so takesValue stays false for
    // them: "-style fusion" uses two arguments, "-style=fusion" one.
    return *takesValue || flags.contains(sw) || sw.startsWith("-qmljsdebugger=") || sw.startsWith("-style=")
           || sw.startsWith("-stylesheet=") || sw.startsWith("-session=");
}

// The program's own switches, whether or not the production switch lets
// them act; "-datalocation" is followed by its folder.
bool isProgramSwitch(const QByteArray &argument, bool *takesValue)
{
    static const QList<QByteArray> flags = {"-logging", "-angle", "-desktop", "-crypt", "-nocrypt",
                                            "-audit_msgs", "-noexclusive", "-dbdump", "-vdump",
                                            "-debugsyncingconvos", "-debugcontactbackup"};
    static const QList<QByteArray> withValue = {"-datalocation", "-cdump", "-usercaptest"};
    *takesValue = withValue.contains(argument);
    return *takesValue || flags.contains(argument) || argument.startsWith("-user=");
}

// The first switch neither the program nor Qt reads; empty when none.
QByteArray unknownSwitch(int argc, char **argv)
{
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const QByteArray argument(argv[i]);
        if (!isSwitch(argv[i]))
            continue; // the deep-link URL
        bool takesValue = false;
        // Both calls write takesValue. The second runs only when the first found nothing, so a
        // program switch keeps its own answer.
        if (!isProgramSwitch(argument, &takesValue) && !isQtSwitch(argument, &takesValue))
            return argument;
        // Steps over the value so that it is not examined itself. A missing value is no error in
        // this pass; the switch is known all the same.
        if (takesValue && hasArgument(argc, argv, i))
            ++i;
    }
    return QByteArray();
}

// Switches that act only with the production switch off. Returns false for
// an unknown switch.
bool applyDevelopmentSwitch(const QByteArray &sw, int argc, char **argv, int &i)
{
    ZemvoProcessValues &v = ZemvoProcessValues::instance();
    if (sw == "-crypt" || sw == "-nocrypt" || sw == "-audit_msgs") {
        v.databaseEncryption = true; // nothing turns encryption off
    } else if (sw.startsWith("-user=")) {
        // Drops the six characters of "-user=", so "-user=anna" gives "anna" and a bare "-user="
        // gives an empty name.
        v.userSwitchName = QString::fromLocal8Bit(sw.mid(6));
        ZemvoAppContext::setDeviceUserName(v.userSwitchName);
    } else if (sw == "-noexclusive") {
        v.databaseExclusiveLocking = false;
    } else if (sw == "-dbdump") {
        v.databaseDump = true;
    } else if (sw == "-vdump") {
        v.validationDump = true;
    } else if (sw == "-debugsyncingconvos") {
        v.debugSyncingConvos = true;
    } else if (sw == "-debugcontactbackup") {
        v.debugContactBackup = true;
    } else if (sw == "-cdump" || sw == "-usercaptest") {
        const bool dump = sw == "-cdump";
        // The index stays where it is, so the argument that was no value is read next in its own
        // right. The result is still true because the switch itself is known.
        if (!hasArgument(argc, argv, i)) {
            qCDebug(lcRuntime).noquote() << "Invalid syntax for " + QString::fromLatin1(sw)
                                      + (dump ? ", missing <vgroupId>, ignoring." : ", missing <num users>, ignoring.");
            return true;
        }
        const QString value = QString::fromLocal8Bit(argv[++i]);
        if (dump) {
            v.convoDump = true;
            v.convoDumpGroupId = value;
        } else {
            v.capacityTest = true;
            // toInt gives 0 for text that is not a number.
            v.capacityTestUsers = value.toInt();
        }
    } else {
        return false;
    }
    return true;
}
}

void checkUsageSwitches(int argc, char **argv, bool restricted)
{
    const QString program = QString::fromLocal8Bit(argc > 0 && argv && argv[0] ? argv[0] : "");
    // Looks through all arguments before unknown switches are considered, so "-foo -help" prints
    // the usage and exits with 0 instead of failing on "-foo".
    for (int i = 1; i < argc && argv; ++i) {
        if (isUsageSwitch(QByteArray(argv[i] ? argv[i] : ""))) {
            if (restricted)
                printShortUsage(program);
            printFullUsage(program);
        }
    }
    const QByteArray unknown = unknownSwitch(argc, argv);
    if (unknown.isEmpty())
        return;
    const QByteArray text = (program + QStringLiteral(": unknown switch ") + QString::fromLocal8Bit(unknown)
                             + QLatin1Char('\n') + usageText(program, restricted ? kShortUsage : kFullUsage)
                             + QLatin1Char('\n'))
                                .toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
    std::exit(kUnknownSwitchExitCode);
}

void printShortUsage(const QString &program)
{
    printUsage(program, kShortUsage);
}

void printFullUsage(const QString &program)
{
    printUsage(program, kFullUsage);
}

QString expandEnvironment(const QString &text)
{
    // One alternative per form, each with its own capture group: %NAME% fills group 1, ${NAME}
    // group 2 and $NAME group 3. Only one is non-empty in a match.
    static const QRegularExpression variable(
        QStringLiteral(R"(%([A-Za-z_][A-Za-z0-9_]*)%|\$\{([A-Za-z_][A-Za-z0-9_]*)\}|\$([A-Za-z_][A-Za-z0-9_]*))"));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString result;
    int last = 0;
    // Copies the text between matches and replaces the matches themselves. With X set to "tmp",
    // "a/$X/b" gives "a/", then "tmp", and last becomes 4, so the tail "/b" completes "a/tmp/b".
    // Inserted values are not searched again.
    for (auto it = variable.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString name = m.captured(1);
        if (name.isEmpty())
            name = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        result += text.mid(last, m.capturedStart() - last);
        // Asks contains first because a variable that is set but empty must vanish from the text,
        // while an unset one keeps its spelling.
        result += env.contains(name) ? env.value(name) : m.captured(0);
        last = m.capturedEnd();
    }
    return result + text.mid(last);
}

QString parseDataLocationSwitch(int argc, char **argv, int &index, QString &expanded)
{
    if (!hasArgument(argc, argv, index)) {
        qCCritical(lcRuntime).noquote() << "Invalid syntax for " + QString::fromLocal8Bit(argv[index])
                                     + ", missing <datadir>, ignoring.";
        return QString();
    }
    // The index moves before the length is checked, so a refused path is consumed as well and the
    // caller's loop does not take it for the URL.
    const QString given = QString::fromLocal8Bit(argv[++index]);
    expanded = expandEnvironment(given);
    // The expansion has room for 500 bytes of local 8-bit text; a longer
    // path is refused whole rather than cut to a folder nobody named.
    if (QFile::encodeName(expanded).size() > kMaxDataLocationBytes) {
        // The index already stands on the path here, so the switch's own name is one place back.
        qCCritical(lcRuntime).noquote() << "Invalid syntax for " + QString::fromLocal8Bit(argv[index - 1])
                                     + ", expanded path longer than 500 characters, ignoring.";
        expanded.clear();
        return QString();
    }
    // The separator goes on a copy; expanded keeps the folder as the user wrote it, for the later
    // check and its message. "/srv/z" and "/srv/z/" both lead to "/srv/z/Zemvo/" plus the product
    // name.
    QString location = expanded;
    if (!location.endsWith(QLatin1Char('/')))
        location += QLatin1Char('/');
    ZemvoProcessValues &v = ZemvoProcessValues::instance();
    v.dataLocation = location + QStringLiteral("Zemvo/") + v.productName;
    qCInfo(lcRuntime).noquote() << "DATA DIRECTORY: " + v.dataLocation;
    return given;
}

void checkDataLocation(const QString &given, const QString &expanded)
{
    if (expanded.isEmpty())
        return;
    const QFileInfo info(expanded);
    // Tests the folder the user named, not the "Zemvo" folder below it that the data location
    // points to.
    if (info.isDir() && info.isWritable())
        return;
    const QString title = QCoreApplication::translate("ZemvoRuntime", "Zemvo Configuration Error - Can't Access Application Data");
    // The three texts go in with a single arg call, which fills all places at once; chained calls
    // would also replace a "%2" or "%3" occurring inside a path.
    const QString text = QCoreApplication::translate(
                             "ZemvoRuntime",
                             "Application Data Location must be an existing writable directory. Specified:\n\n %1 %2\nExpanded Location: %3")
                             .arg(QStringLiteral("-datalocation"), given, expanded);
    // Copied under the lock and called after it is released, so a reporter may itself call
    // setConfigurationErrorReporter without blocking on the mutex.
    std::function<void(const QString &, const QString &)> reporter;
    {
        QMutexLocker locker(&g_reporterMutex);
        reporter = g_reporter;
    }
    if (reporter)
        reporter(title, text);
    else
        qCCritical(lcRuntime).noquote() << title + QLatin1Char('\n') + text;
    // Reached whether or not a reporter was set. On POSIX systems the parent process sees this
    // status as 255.
    std::exit(-1);
}

// An empty function is allowed and sends the message to the log instead.
void setConfigurationErrorReporter(std::function<void(const QString &, const QString &)> reporter)
{
    QMutexLocker locker(&g_reporterMutex);
    g_reporter = std::move(reporter);
}

ZemvoCommandLineResult readCommandLine(int argc, char **argv)
{
    ZemvoCommandLineResult result;
    // The edition, the production flag and the product name are read from here during the loop, so
    // they must be set before this call.
    ZemvoProcessValues &v = ZemvoProcessValues::instance();
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const QByteArray argument(argv[i]);
        if (!isSwitch(argv[i])) {
            result.url = QString::fromLocal8Bit(argument); // a later one replaces an earlier one
        } else if (argument == "-datalocation") {
            if (v.editionType != ZemvoEditionEnterprise) {
                if (hasArgument(argc, argv, i))
                    ++i; // skipped, and not taken as the URL
                continue;
            }
            result.dataLocationGiven = parseDataLocationSwitch(argc, argv, i, result.dataLocationExpanded);
            // An empty answer means the switch was refused and already logged; reading goes on
            // with the next argument.
            if (result.dataLocationGiven.isEmpty())
                continue;
            v.dataLocationGiven = true;
            if (hasArgument(argc, argv, i))
                result.url = QString::fromLocal8Bit(argv[++i]);
        } else if (!v.production) {
            // The result is dropped on purpose: switches with no effect here, such as "-logging"
            // or Qt's own, simply pass through.
            applyDevelopmentSwitch(argument, argc, argv, i);
        }
    }
    return result;
}
