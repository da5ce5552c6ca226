#pragma once

#include <QString>

// Release versions as appcast feeds write them ("5.98.4 001", "1.0b",
// "5980401").
namespace SparkleVersion {

// -1 when a is older than b, 0 when equal, 1 when newer. A bare number of
// seven or eight digits is read as major, minor and patch first (5980401 is
// 5.98.4); then both sides are compared part by part, a part being a run of
// digits, a run of other characters, or one ".": numbers by value, texts by
// their sign of comparison, and a text part counts as older than a number
// or an end (1.0b is older than 1.0, which is older than 1.0.1).
int compare(const QString &a, const QString &b);

} // namespace SparkleVersion
