#pragma once

// What the application controller asks of an updater.
class AutoUpdater
{
public:
    virtual ~AutoUpdater() = default;
    // An interactive check: the updater reports what it found by itself.
    virtual void checkForUpdates() = 0;
    // Whether this updater can check at all.
    virtual bool canCheckForUpdates() const { return true; }
    // Nothing to release between checks.
    virtual void releaseResources() {}
};
