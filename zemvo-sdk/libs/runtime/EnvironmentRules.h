#pragma once

// The network's rules as the client shows and applies them: the password
// rules read from the server's settings and the help text built from them,
// the texts of a time-to-live, and the blocked file types. Functions of the
// values they are given; EnvironmentMgr keeps those values under its lock.

#include "EnvironmentValues.h"

#include <QJsonObject>
#include <QString>

class EnvironmentRules
{
public:
    // The password rules after the server's "passwordRules" object: with an
    // expression every count is taken; without one only a minimum length
    // that is set. An empty object keeps `current`.
    static EnvironmentPasswordRules passwordRulesFrom(const QJsonObject &json, const EnvironmentPasswordRules &current);
    // The help text, one line per rule that asks for something.
    static QString passwordHelp(const EnvironmentPasswordRules &rules);

    // "Disabled", "Off", "1 Second" ... "3 Days".
    static QString remainingTextForTTL(int ttl);
    // "na", "Off", "30S", "5M", "2H", "3D".
    static QString shortTextForTTL(int ttl);

    // Whether the comma-separated list names the type as a whole entry
    // (case ignored); an empty type is never blocked.
    static bool isFileTypeListed(const QString &list, const QString &fileType);
};
