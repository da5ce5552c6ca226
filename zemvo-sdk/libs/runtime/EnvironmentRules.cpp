/*
 * Computes password rules, their help text, time-to-live texts and file type matches from the
 * arguments alone. passwordRulesFrom() merges server JSON into a copy of the current rules, and
 * passwordHelp() turns such rules into text. The two are separate steps: the first leaves the
 * `help` member as it was, so a caller has to store the result of the second to bring it up to
 * date.
 */
#include "EnvironmentRules.h"

#include "ZemvoRuntimeLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

namespace {

// The texts keep the translation context of the manager that shows them.
QString tr(const char *text)
{
    // The context must stay "EnvironmentMgr", because translations are looked up by context and
    // source text; under another context the lookup would miss them and return the source text.
    return QCoreApplication::translate("EnvironmentMgr", text);
}

} // namespace

EnvironmentPasswordRules EnvironmentRules::passwordRulesFrom(const QJsonObject &json,
                                                             const EnvironmentPasswordRules &current)
{
    // Starting from a copy means that whatever isn't assigned below, including `help`, carries
    // over from `current`.
    EnvironmentPasswordRules rules = current;
    if (json.isEmpty())
        return rules;
    const QString regex = json.value("regex").toString();
    if (!regex.isEmpty()) {
        qCInfo(lcRuntime).noquote() << "PASSWORD COMPLEXITY: server rules applied.";
        rules.regex = regex;
        // Counts missing from the JSON become 0 here instead of keeping their current value, since
        // the expression marks a complete rule set.
        rules.minLength = json.value("minLength").toInt();
        rules.uppercase = json.value("uppercase").toInt();
        rules.lowercase = json.value("lowercase").toInt();
        rules.numbers = json.value("numbers").toInt();
        rules.symbols = json.value("symbols").toInt();
        return rules;
    }
    qCCritical(lcRuntime).noquote() << "PASSWORD COMPLEXITY: Server rules expression is empty, default rules "
                                       "applied (minimum length applied if valid).";
    const int minLength = json.value("minLength").toInt();
    // With a current minimum of 8, a value of 12 gives 12, while a missing value reads as 0 and
    // keeps 8.
    if (minLength != 0)
        rules.minLength = minLength;
    return rules;
}

QString EnvironmentRules::passwordHelp(const EnvironmentPasswordRules &rules)
{
    QString text = tr("Password must be %1+ characters").arg(rules.minLength);
    // Captures the text by reference and extends it in place, so the order of the calls below is
    // the order of the lines. A count of 0 adds nothing.
    const auto appendRule = [&text](int count, const QString &singular, const QString &plural) {
        if (count == 1)
            text += QLatin1Char('\n') + singular.arg(1);
        else if (count >= 2)
            text += QLatin1Char('\n') + plural.arg(count);
    };
    appendRule(rules.lowercase, tr("contain at least %1 lowercase character"),
               tr("contain at least %1 lowercase characters"));
    appendRule(rules.uppercase, tr("contain at least %1 uppercase character"),
               tr("contain at least %1 uppercase characters"));
    appendRule(rules.numbers, tr("contain at least %1 numeric character"),
               tr("contain at least %1 numeric characters"));
    appendRule(rules.symbols, tr("contain at least %1 special character"),
               tr("contain at least %1 special characters"));
    return text + QLatin1Char('.');
}

// The first match wins, so the limits must stay in rising order. Division drops the remainder: 119
// gives "1 Minute" and 86399 gives "23 Hours".
QString EnvironmentRules::remainingTextForTTL(int ttl)
{
    if (ttl == -1)
        return tr("Disabled");
    if (ttl == 0)
        return tr("Off");
    if (ttl == 1)
        return tr("%1 Second").arg(1);
    if (ttl < 60)
        return tr("%1 Seconds").arg(ttl);
    if (ttl < 120)
        return tr("%1 Minute").arg(1);
    if (ttl < 3600)
        return tr("%1 Minutes").arg(ttl / 60);
    if (ttl < 7200)
        return tr("%1 Hour").arg(1);
    if (ttl < 86400)
        return tr("%1 Hours").arg(ttl / 3600);
    if (ttl < 172800)
        return tr("%1 Day").arg(1);
    return tr("%1 Days").arg(ttl / 86400);
}

// Tests run from days down to seconds, so 3600 gives "1H" and not "60M". The "na" text is fixed
// and not translated.
QString EnvironmentRules::shortTextForTTL(int ttl)
{
    if (ttl == -1)
        return QStringLiteral("na");
    if (ttl == 0)
        return tr("Off");
    if (ttl >= 86400)
        return tr("%1D").arg(ttl / 86400);
    if (ttl >= 3600)
        return tr("%1H").arg(ttl / 3600);
    if (ttl >= 60)
        return tr("%1M").arg(ttl / 60);
    return tr("%1S").arg(ttl);
}

bool EnvironmentRules::isFileTypeListed(const QString &list, const QString &fileType)
{
    // Whole entries only: a part of a listed type ("EX" of "EXE") is not
    // blocked. Case does not matter, as file systems ignore it.
    const QString type = fileType.trimmed();
    if (type.isEmpty())
        return false;
    // Blank entries between commas can't match, since `type` is known to be non-empty here.
    // Trimming each entry lets "exe, bat" match "BAT".
    const QStringList entries = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (entry.trimmed().compare(type, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
