#pragma once
// The calling thread's three slots: its current runtime, its live tasks and its
// pool of free overlapped records. Each slot is created on first use and
// destroyed when the thread ends; a loan that conflicts with an open one, or a
// use during or after destruction, is fatal.
#include <unordered_set>
#include <vector>

namespace urt::rt {

class RuntimeCore;
class Task;

namespace win {
struct OverlappedRecord;
}

class ThreadContext {
public:
    // Null once the thread's slots are being destroyed or are gone.
    static ThreadContext *current();

    // currentRuntime
    void enterRuntime(RuntimeCore *core);  // takes an owner
    RuntimeCore *runtime();                // borrowed; null on a non-runtime thread
    // Whether the calling thread is `core`'s runtime thread.
    static bool onRuntimeThread(const RuntimeCore *core);

    // liveTasks
    bool insertLive(Task *task);  // true when it was not there
    bool removeLive(Task *task);  // true when it was there
    std::unordered_set<Task *> takeLive();

    // recordPool: the record released last is reused first.
    win::OverlappedRecord *popRecord();
    void pushRecord(win::OverlappedRecord *record);
    std::size_t pooledRecords() const { return pool_.size(); }

    ~ThreadContext();

private:
    struct Borrow {
        int state = 0;  // > 0 readers, -1 writer
        void read();
        void write();
        void end();
    };

    RuntimeCore *runtime_ = nullptr;
    Borrow runtimeBorrow_;
    std::unordered_set<Task *> live_;
    Borrow liveBorrow_;
    std::vector<win::OverlappedRecord *> pool_;
    Borrow poolBorrow_;
};

}  // namespace urt::rt
