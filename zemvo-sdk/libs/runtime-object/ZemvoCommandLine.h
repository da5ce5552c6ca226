#pragma once

#include <QString>

#include <functional>

// The runtime's command line. With the production switch on only
// "-datalocation" (ENTERPRISE edition only) acts; the development switches
// act with it off. A plain argument is the deep-link URL.

// "-?", "-help" or "--help" anywhere print the usage on standard output and
// end the process with 0. Otherwise a switch that neither the program nor
// Qt reads is named, with the usage, on standard error, and the process
// ends with kUnknownSwitchExitCode. main calls it, restricted (the short
// usage), before the runtime exists.
constexpr int kUnknownSwitchExitCode = 2;
void checkUsageSwitches(int argc, char **argv, bool restricted);
[[noreturn]] void printShortUsage(const QString &program);
[[noreturn]] void printFullUsage(const QString &program);

// Reads the "-datalocation" argument after argv[index]; on success sets the
// data location (expanded path, separator, "Zemvo", separator, product
// name), moves the index past it and returns it as given, with `expanded`
// set to its expanded form. Otherwise logs and returns an empty text.
QString parseDataLocationSwitch(int argc, char **argv, int &index, QString &expanded);
// Ends the process with -1 when the expanded path is not an existing,
// writable directory, after reporting it.
void checkDataLocation(const QString &given, const QString &expanded);
void setConfigurationErrorReporter(std::function<void(const QString &title, const QString &text)> reporter);

// $VAR, ${VAR} and %VAR% forms; unset variables stay as written.
QString expandEnvironment(const QString &text);

struct ZemvoCommandLineResult {
    QString url;
    QString dataLocationGiven; // the "-datalocation" argument as given
    QString dataLocationExpanded;
};

// Applies the switches to the process values and returns what the runtime
// acts on itself.
ZemvoCommandLineResult readCommandLine(int argc, char **argv);
