/*
 * Turns one line of input into a command word and its arguments, driven by a single table that
 * holds each command's argument counts and usage text. Parsing cuts off the first word, looks it
 * up, splits the rest by the counts found and then checks the numbers of a few commands. A line
 * that fails leaves its reason in the error field, and its usage text comes from the same table,
 * so a new command needs just one new row unless its numbers are to be checked too.
 */
#include "HeadlessCommand.h"

#include <QRegularExpression>

namespace {

// The sum of required and optional is the most pieces a line is split into; fewer than required is
// an error.
struct Syntax
{
    const char *name;
    int required;
    int optional;
    const char *arguments;
};

// Message commands join this table as the runtime offers sending and
// receiving.
constexpr Syntax kSyntax[] = {
    {"register", 2, 0, "<user> <password>"},
    {"add-device", 2, 0, "<user> <password>"},
    {"login", 2, 0, "<user> <password>"},
    {"login-cached", 1, 0, "<user>"},
    {"validate", 1, 0, "<user>"},
    {"open", 1, 0, "<user>"},
    {"guard", 1, 0, "<conversation id>"},
    {"open-one-to-one", 1, 0, "<user>"},
    {"delete-one-to-one", 1, 0, "<conversation id>"},
    {"pin", 2, 0, "<conversation id> <on | off>"},
    {"conversation", 1, 0, "<conversation id>"},
    {"edit", 3, 0, "<conversation id> <message id> <text>"},
    {"react", 4, 0, "<conversation id> <message id> <add | remove> <emoji>"},
    {"share-location", 4, 1, "<conversation id> <latitude> <longitude> <end of sharing> [message id]"},
    {"message", 2, 0, "<conversation id> <message id>"},
    {"check-reactions", 2, 0, "<conversation id> <message id>"},
    {"verification-video", 1, 0, "<text>"},
    {"verify-request", 1, 0, "<conversation id>"},
    {"verify-approve", 1, 0, "<conversation id>"},
    {"verify-mark", 1, 0, "<conversation id>"},
    {"verify-not-now", 2, 0, "<conversation id> <unverified | approved>"},
    {"user", 1, 0, "<user>"},
    {"refresh-user", 1, 0, "<user>"},
    {"fingerprint", 1, 0, "<user>"},
    {"send", 2, 0, "<to> <text>"},
    {"send-table", 2, 0, "<to> <bot table as JSON>"},
    {"send-burst", 3, 0, "<to> <count> <text>"},
    {"send-file", 2, 1, "<to> <path> [mime type]"},
    {"save-file", 2, 0, "<conversation id> <message id>"},
    {"save-link", 3, 0, "<conversation id> <message id> <url>"},
    {"rename-saved", 3, 0, "<conversation id> <guid> <name>"},
    {"unsave", 2, 0, "<conversation id> <guid | url>"},
    {"saved-items", 1, 0, "<conversation id>"},
    {"download-file", 2, 0, "<message id> <path>"},
    {"wait-messages", 1, 1, "<count> [timeout seconds]"},
    {"list-messages", 1, 0, "<conversation id | all>"},
    {"call", 1, 0, "<user | conversation id>"},
    {"answer", 0, 0, ""},
    {"join", 1, 0, "<conversation id>"},
    {"decline", 0, 0, ""},
    {"invite", 1, 0, "<user>"},
    {"hangup", 0, 0, ""},
    {"call-state", 0, 0, ""},
    {"wait-call-state", 1, 1, "<state> [timeout seconds]"},
    {"check-calls", 0, 0, ""},
    {"advance-call-clock", 1, 0, "<seconds>"},
    {"call-messages", 1, 0, "<conversation id>"},
    {"media-stats", 0, 0, ""},
    {"force-mute", 2, 0, "<user> <on | off>"},
    {"share-screen", 1, 1, "<screen or window id | off> [window]"},
    {"mute", 1, 0, "<on | off>"},
    {"microphone", 1, 0, "<sound input | none>"},
    {"speaker", 1, 0, "<sound output | none>"},
    {"camera", 1, 0, "<on | off>"},
    {"hold", 1, 0, "<on | off>"},
    {"call-tiles", 0, 0, ""},
    {"backup", 0, 0, ""},
    {"restore", 0, 0, ""},
    {"link-new-device", 1, 0, "<user>"},
    {"approve-device", 1, 0, "<code>"},
    {"room-create", 2, 0, "<title> <user[,user...]>"},
    {"room-send", 2, 0, "<conversation id> <text>"},
    {"group-create", 1, 0, "<user[,user...]>"},
    {"room-title", 2, 0, "<conversation id> <title>"},
    {"room-expiry", 2, 0, "<conversation id> <seconds>"},
    {"room-forge-title", 2, 0, "<conversation id> <title>"},
    {"room-remove", 2, 0, "<conversation id> <user>"},
    {"room-add", 2, 0, "<conversation id> <user>"},
    {"room-leave", 1, 0, "<conversation id>"},
    {"room-delete", 1, 0, "<conversation id>"},
    {"room-pin", 2, 0, "<conversation id> <on | off>"},
    {"recall", 2, 0, "<conversation id> <message id>"},
    {"star", 2, 0, "<conversation id> <message id>"},
    {"recovery-request", 1, 0, "<conversation id>"},
    {"list-conversations", 0, 0, ""},
    {"logout", 0, 0, ""},
    {"quit", 0, 0, ""},
};

// The result points into the constant table, so it stays valid and is not freed. Null means no row
// has exactly this name, upper and lower case being distinct.
const Syntax *find(const QString &name)
{
    for (const Syntax &s : kSyntax) {
        if (name == QLatin1String(s.name))
            return &s;
    }
    return nullptr;
}

// Splits off at most `count` arguments; the last takes the rest of the line.
QStringList splitArguments(const QString &rest, int count)
{
    QStringList parts;
    QString remaining = rest;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Stopping one short of the count leaves the last argument whole. For edit, with a count of 3,
    // "12 34 hello big world" gives "12", "34" and "hello big world"; with a count of 1 the loop
    // does not run at all.
    while (!remaining.isEmpty() && parts.size() < count - 1) {
        const QRegularExpressionMatch m = space.match(remaining);
        // No space is left, so this is the final piece and the list comes out shorter than count;
        // parse() decides whether that is enough.
        if (!m.hasMatch()) {
            parts.append(remaining);
            return parts;
        }
        parts.append(remaining.left(m.capturedStart()));
        // Going on from the end of the match skips a whole run of spaces, so doubled spaces
        // between arguments do not make empty ones.
        remaining = remaining.mid(m.capturedEnd());
    }
    if (!remaining.isEmpty())
        parts.append(remaining);
    return parts;
}

// A time-out of more than 0 and at most 3600 seconds.
bool timeoutValid(const QString &text)
{
    bool ok = false;
    const double timeout = text.toDouble(&ok);
    // A nan or an infinite value fails these comparisons too, so it is refused like any number out
    // of range.
    return ok && timeout > 0 && timeout <= 3600;
}

// wait-messages takes a count of 1 to 100000 and a time-out; a wait for a
// call state a time-out; the call clock moves by 0 to 86400 seconds.
bool numbersValid(const HeadlessCommand &command)
{
    bool ok = false;
    if (command.name == QLatin1String("advance-call-clock")) {
        const double seconds = command.arguments.value(0).toDouble(&ok);
        return ok && seconds >= 0 && seconds <= 86400;
    }
    const bool waitsForMessages = command.name == QLatin1String("wait-messages");
    if (!waitsForMessages && command.name != QLatin1String("wait-call-state"))
        return true;
    if (waitsForMessages) {
        // toInt clears ok for fractions and for values beyond int, so "2.5" is refused before the
        // range is looked at.
        const int count = command.arguments.value(0).toInt(&ok);
        if (!ok || count < 1 || count > 100000)
            return false;
    }
    // The time-out is optional: with "wait-messages 3" there is nothing more to check, with
    // "wait-messages 3 30" the "30" is tested.
    return command.arguments.size() < 2 || timeoutValid(command.arguments.at(1));
}

} // namespace

HeadlessCommand HeadlessCommand::parse(const QString &line)
{
    HeadlessCommand command;
    if (line.contains(QChar(0))) {
        command.error = QStringLiteral("line holds a NUL byte");
        return command;
    }
    const QString text = line.trimmed();
    // The text is trimmed already, so a space found here ends a word of at least one character,
    // and -1 means the command stands alone. "send bob hi there" gives 4: the name is "send" and
    // the rest "bob hi there".
    const int space = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    command.name = space < 0 ? text : text.left(space);
    const QString rest = space < 0 ? QString() : text.mid(space).trimmed();
    const Syntax *syntax = find(command.name);
    if (command.name.isEmpty()) {
        command.error = QStringLiteral("empty command");
        return command;
    }
    if (!syntax) {
        command.error = QStringLiteral("unknown command");
        return command;
    }
    const int most = syntax->required + syntax->optional;
    // A command without arguments must not reach splitArguments(), which would return a leftover
    // text as one argument even for a count of 0; the next condition refuses such text instead.
    command.arguments = most > 0 ? splitArguments(rest, most) : QStringList();
    // Too many arguments can't occur for commands that take some, as the last one absorbs the
    // rest. The count is tested before the numbers.
    if ((most == 0 && !rest.isEmpty()) || command.arguments.size() < syntax->required
        || !numbersValid(command)) {
        command.error = QStringLiteral("usage: ") + usage(command.name);
        // The name stays for the answer, but no half-checked arguments are left to act on.
        command.arguments.clear();
    }
    return command;
}

// "mute" gives "mute <on | off>", "hangup" just its name, and an unknown name an empty string.
QString HeadlessCommand::usage(const QString &name)
{
    const Syntax *syntax = find(name);
    if (!syntax)
        return QString();
    const QString arguments = QLatin1String(syntax->arguments);
    return arguments.isEmpty() ? name : name + QLatin1Char(' ') + arguments;
}

bool HeadlessCommand::isKnown(const QString &name)
{
    return find(name) != nullptr;
}
