#pragma once

// One small event for the runtime event thread, copied into the queue.
struct ZemvoEvent {
    enum Type : int {
        StartTimer = 1,      // starts the throughput timer
        Count = 2,           // adds one to the event counter
        Report = 3,          // object: a QWaitCondition woken after the report line
        CommitJobDone = 4,   // object: a QObject holding committed messages
        DownloadJobDone = 5, // object: a QObject holding committed messages
    };

    int type = 0;
    int arg1 = 0; // producers put 1 here and their job number in arg2
    int arg2 = 0;
    void *object = nullptr;
};
