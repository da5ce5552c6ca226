// EnvironmentMgr: password rules, time-to-live texts and blocked file types.

#include "EnvironmentMgr.h"

#include "ZemvoRuntimeLog.h"

#include <QDebug>

// Goes through update(), which hands in the Changes collection that the Locked method needs; code
// that already holds one calls the Locked method directly.
void EnvironmentMgr::applyPasswordRules(const QJsonObject &rules)
{
    update([&](Changes &changes) { applyPasswordRulesLocked(rules, changes); });
}

void EnvironmentMgr::applyPasswordRulesLocked(const QJsonObject &rules, Changes &c)
{
    if (!rules.isEmpty()) {
        const QString regex = rules.value("regex").toString();
        // The expression decides whether the counts are used. Without one, {"minLength": 10,
        // "uppercase": 2} changes the minimum length to 10 and leaves the uppercase count as it
        // was.
        if (!regex.isEmpty()) {
            qCInfo(lcRuntime).noquote() << "PASSWORD COMPLEXITY: server rules applied.";
            assign(m_password.regex, regex, &EnvironmentMgr::onPasswordRegex, c);
            // toInt() gives 0 for a missing or non-numeric value, so a rule set with an expression
            // replaces every earlier count instead of merging with it.
            assign(m_password.minLength, rules.value("minLength").toInt(), &EnvironmentMgr::onPasswordMinLen, c);
            assign(m_password.uppercase, rules.value("uppercase").toInt(), &EnvironmentMgr::onPasswordUppercase, c);
            assign(m_password.lowercase, rules.value("lowercase").toInt(), &EnvironmentMgr::onPasswordLowercase, c);
            assign(m_password.numbers, rules.value("numbers").toInt(), &EnvironmentMgr::onPasswordNumbers, c);
            assign(m_password.symbols, rules.value("symbols").toInt(), &EnvironmentMgr::onPasswordSymbols, c);
        } else {
            qCCritical(lcRuntime).noquote() << "PASSWORD COMPLEXITY: Server rules expression is empty, default rules "
                                     "applied (minimum length applied if valid).";
            // 0 stands for a missing value here, so the current minimum length survives it.
            const int minLength = rules.value("minLength").toInt();
            if (minLength != 0)
                assign(m_password.minLength, minLength, &EnvironmentMgr::onPasswordMinLen, c);
        }
    }
    // Must follow the assignments, because the text is built from the stored counts. It runs for
    // an empty object too.
    rebuildPasswordHelpLocked(c);
}

// The argument is ignored: the text is derived from the stored rules, so a caller can't set
// wording that disagrees with them.
void EnvironmentMgr::setPasswordHelp(const QString &)
{
    update([&](Changes &changes) { rebuildPasswordHelpLocked(changes); });
}

void EnvironmentMgr::rebuildPasswordHelpLocked(Changes &changes)
{
    QString text = tr("Password must be %1+ characters").arg(m_password.minLength);
    // Singular and plural are whole sentences, so each can be translated by itself. A count of 0
    // adds no line.
    const auto appendRule = [&text](int count, const QString &singular, const QString &plural) {
        if (count == 1)
            text += QLatin1Char('\n') + singular.arg(1);
        else if (count >= 2)
            text += QLatin1Char('\n') + plural.arg(count);
    };
    // With minimum length 8, one lowercase and two numeric characters, the text has three lines:
    // "Password must be 8+ characters", "contain at least 1 lowercase character" and "contain at
    // least 2 numeric characters."
    appendRule(m_password.lowercase, tr("contain at least %1 lowercase character"),
               tr("contain at least %1 lowercase characters"));
    appendRule(m_password.uppercase, tr("contain at least %1 uppercase character"),
               tr("contain at least %1 uppercase characters"));
    appendRule(m_password.numbers, tr("contain at least %1 numeric character"),
               tr("contain at least %1 numeric characters"));
    appendRule(m_password.symbols, tr("contain at least %1 special character"),
               tr("contain at least %1 special characters"));
    m_password.help = text + QLatin1Char('.');
    // The help text is announced on every rebuild, changed or not.
    changes.append(&EnvironmentMgr::onPasswordHelp);
}

// Shows one unit, rounded down: 7199 gives "1 Hour" and 172800 gives "2 Days". The tests rise in
// order and each relies on the earlier ones having returned.
QString EnvironmentMgr::getRemainingStringFromTTL(int ttl) const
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

// Here the largest unit is tested first, also rounding down: 90000 gives "1D" and 5400 gives "1H".
QString EnvironmentMgr::getShortStringFromTTL(int ttl) const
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

bool EnvironmentMgr::isFileTypeBlacklisted(const QString &fileType) const
{
    // Whole entries only: a part of a listed type ("EX" of "EXE") or an empty
    // type is not blocked. Case does not matter, as file systems ignore it.
    const QString type = fileType.trimmed();
    if (type.isEmpty())
        return false;
    // The list is split again on each call. Entries are trimmed below, so "exe, bat" matches
    // "BAT", but ".bat" does not match, as the dot is part of the comparison.
    const QStringList entries = filesBlackList().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (entry.trimmed().compare(type, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
