#include "FileLogger.h"

#include "log/Log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <mutex>

namespace ruzi_proxy {

namespace {

// Writes formatted lines to a descriptor the SDK opened itself, so the file
// is created private (0600) rather than with the process's default mode.
class DescriptorSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    ~DescriptorSink() override { ::close(fd_); }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        const char *p = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n <= 0)
                return;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    void flush_() override {}

private:
    int fd_;
};

spdlog::level::level_enum spdlogLevel(urt::log::Level level)
{
    switch (level) {
    case urt::log::Level::Error: return spdlog::level::err;
    case urt::log::Level::Warn: return spdlog::level::warn;
    case urt::log::Level::Info: return spdlog::level::info;
    case urt::log::Level::Debug: return spdlog::level::debug;
    default: return spdlog::level::trace;
    }
}

class SpdlogSink final : public urt::log::Sink {
public:
    explicit SpdlogSink(int fd)
    {
        auto sink = std::make_shared<DescriptorSink>(fd);
        logger_ = std::make_shared<spdlog::logger>("ruzi", sink);
        logger_->set_pattern("[%H:%M:%S] [%l] %v", spdlog::pattern_time_type::utc);
        logger_->set_level(spdlog::level::trace);  // the facade filters
        logger_->flush_on(spdlog::level::trace);
    }
    void write(urt::log::Level level, std::string_view target, std::string_view message) override
    {
        logger_->log(spdlogLevel(level), "[{}] {}", target, message);
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace

bool installFileLogger(const std::string &path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    urt::log::setSink(std::make_shared<SpdlogSink>(fd));
    return true;
}

}  // namespace ruzi_proxy
