// libFuzzer entry for the record readers; RUZI_FUZZ_READER names the one to
// drive. Beyond "no crash", what reads must survive a write and a second
// read unchanged.
#include "ruzi_proxy/api/RegistrationResponse.h"
#include "ruzi_proxy/api/RuziApiError.h"
#include "ruzi_proxy/api/RuziConfig.h"
#include "ruzi_proxy/api/RuziConfigBuilder.h"
#include "urt/json/KeyPair.h"
#include "urt/json/ResponseRecord.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

template <class Read, class Write>
void roundTrip(std::string_view text, Read read, Write write)
{
    auto first = read(text);
    if (!first.ok()) {
        check(!first.error().message().empty());
        return;
    }
    std::string written;
    write(first.value(), written);
    auto second = read(written);
    check(second.ok() && second.value() == first.value());
}

using namespace ruzi_proxy::api;

void fuzzRuziConfig(std::string_view text)
{
    roundTrip(text, readRuziConfig, writeRuziConfig);
}

void fuzzKeyPair(std::string_view text)
{
    roundTrip(text, urt::json::readKeyPair, [](const urt::json::KeyPair &p, std::string &out) { writeKeyPair(out, p); });
}

// A success answer that builds must give a configuration that reads back.
void fuzzApiResponse(std::string_view text)
{
    auto response = readRuziApiResponse(text);
    if (!response.ok())
        return;
    auto built = buildRuziConfig("key", std::move(response).value());
    if (auto *config = std::get_if<RuziConfig>(&built)) {
        std::string written;
        writeRuziConfig(*config, written);
        auto back = readRuziConfig(written);
        check(back.ok() && back.value() == *config);
    }
}

void fuzzApiErrorResponse(std::string_view text)
{
    check(!formatRuziApiError(httpErrorFromBody(500, text)).empty());
}

void fuzzResponseRecord(std::string_view text)
{
    auto record = urt::json::readResponseRecord(text);
    if (record.ok() && record.value().answers)
        check(urt::json::collect_answer_addresses(*record.value().answers).size() <= record.value().answers->size());
}

using Fuzz = void (*)(std::string_view);
Fuzz g_fuzz = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::pair<const char *, Fuzz> readers[] = {
        {"ruzi_config", fuzzRuziConfig},     {"key_pair", fuzzKeyPair}, {"api_response", fuzzApiResponse},
        {"api_error_response", fuzzApiErrorResponse}, {"response_record", fuzzResponseRecord},
    };
    const char *name = std::getenv("RUZI_FUZZ_READER");
    for (const auto &[n, f] : readers) {
        if (name && std::string_view(name) == n)
            g_fuzz = f;
    }
    if (!g_fuzz) {
        std::fprintf(stderr, "set RUZI_FUZZ_READER to one of the readers\n");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    g_fuzz(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
