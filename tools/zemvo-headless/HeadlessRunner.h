#pragma once

#include "HeadlessDriver.h"
#include "HeadlessOptions.h"
#include "StdinLineReader.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

// The start-up every driver program shares (zemvo-headless and the probes
// that attach more to the driver): the options from the command line, the
// logging, the driver started, then standard input read line by line until
// the driver finishes.
class HeadlessRunner
{
public:
    // 0 once the driver runs; else the process's exit code (2: bad
    // options, 1: the driver did not start), its error line written.
    int start(const QStringList &arguments);

    const HeadlessOptions &options() const { return m_options; }
    HeadlessDriver &driver() { return *m_driver; }

    // Hands every input line and the end of input to `lines` (a probe with
    // commands of its own on top of the driver's; the driver itself when
    // none), over-long lines to the driver, and runs the event loop until
    // the driver finishes; returns its exit code.
    template <class Lines>
    int exec(Lines *lines)
    {
        QObject::connect(&m_reader, &StdinLineReader::signalLine, lines, &Lines::slotLine);
        QObject::connect(&m_reader, &StdinLineReader::signalEnd, lines, &Lines::slotEndOfInput);
        return run();
    }
    int exec() { return exec(m_driver.get()); }

private:
    int run();

    HeadlessOptions m_options;
    std::unique_ptr<HeadlessDriver> m_driver;
    StdinLineReader m_reader;
};
