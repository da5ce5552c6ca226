#pragma once
// A sink that keeps every line, for tests that check what was logged.
// Installing it sets the level; destroying the guard removes the sink again.
#include "log/Log.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace urt::log::test {

struct Line {
    Level level;
    std::string target;
    std::string message;
};

class CaptureSink final : public Sink {
public:
    void write(Level level, std::string_view target, std::string_view message) override
    {
        std::lock_guard lock(m_lock);
        m_lines.push_back(Line{level, std::string(target), std::string(message)});
    }
    std::vector<Line> lines() const
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    // Messages of one target, in order.
    std::vector<std::string> messages(std::string_view target) const
    {
        std::vector<std::string> out;
        for (const Line &l : lines())
            if (l.target == target)
                out.push_back(l.message);
        return out;
    }
    bool contains(std::string_view fragment) const
    {
        for (const Line &l : lines())
            if (l.message.find(fragment) != std::string::npos)
                return true;
        return false;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Line> m_lines; // guarded by m_lock
};

class ScopedCapture {
public:
    explicit ScopedCapture(Level level = Level::Trace) : m_sink(std::make_shared<CaptureSink>())
    {
        setSink(m_sink);
        setMaxLevel(level);
    }
    ~ScopedCapture()
    {
        setMaxLevel(Level::Off);
        setSink(nullptr);
    }
    CaptureSink &operator*() const { return *m_sink; }
    CaptureSink *operator->() const { return m_sink.get(); }

private:
    std::shared_ptr<CaptureSink> m_sink;
};

} // namespace urt::log::test
