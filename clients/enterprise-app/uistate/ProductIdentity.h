#pragma once

// The program's identity: product and organisation names, platform, version
// and build. No state; any thread.

#include <QString>

QString productName();      // "ZemvoEnterprise"
QString organisationName(); // the maker's company name
QString platformName();     // "Windows", the platform the release identifies as
// "5.98.4", with the prefix "v5.98.4".
QString versionString(bool withPrefix);
// "build 1" with the word, else the build as three digits ("001").
QString buildString(bool withWord);
