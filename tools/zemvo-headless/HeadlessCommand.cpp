#include "HeadlessCommand.h"

#include <QRegularExpression>

namespace {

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
    {"send", 2, 0, "<to> <text>"},
    {"wait-messages", 1, 1, "<count> [timeout seconds]"},
    {"list-messages", 1, 0, "<conversation id | all>"},
    {"logout", 0, 0, ""},
    {"quit", 0, 0, ""},
};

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
    while (!remaining.isEmpty() && parts.size() < count - 1) {
        const QRegularExpressionMatch m = space.match(remaining);
        if (!m.hasMatch()) {
            parts.append(remaining);
            return parts;
        }
        parts.append(remaining.left(m.capturedStart()));
        remaining = remaining.mid(m.capturedEnd());
    }
    if (!remaining.isEmpty())
        parts.append(remaining);
    return parts;
}

// wait-messages takes a count of 1 to 100000 and a time-out of more than
// 0 and at most 3600 seconds.
bool numbersValid(const HeadlessCommand &command)
{
    if (command.name != QLatin1String("wait-messages"))
        return true;
    bool ok = false;
    const int count = command.arguments.value(0).toInt(&ok);
    if (!ok || count < 1 || count > 100000)
        return false;
    if (command.arguments.size() < 2)
        return true;
    const double timeout = command.arguments.at(1).toDouble(&ok);
    return ok && timeout > 0 && timeout <= 3600;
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
    command.arguments = most > 0 ? splitArguments(rest, most) : QStringList();
    if ((most == 0 && !rest.isEmpty()) || command.arguments.size() < syntax->required
        || !numbersValid(command)) {
        command.error = QStringLiteral("usage: ") + usage(command.name);
        command.arguments.clear();
    }
    return command;
}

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
