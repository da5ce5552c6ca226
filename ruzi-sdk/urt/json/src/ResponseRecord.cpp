#include "urt/json/ResponseRecord.h"

#include "urt/json/StructReader.h"

#include <limits>

namespace urt::json {
namespace {

Answer readAnswer(JsonReader &reader)
{
    static const StructShape shape("struct Answer", {{"data", true}});
    Answer answer;
    readStruct(reader, shape, [&](std::size_t) {
        if (!reader.takeNull())
            answer.data = reader.readString();
    });
    return answer;
}

std::vector<Answer> readAnswers(JsonReader &reader)
{
    std::vector<Answer> answers;
    readSequence(reader, [&](JsonReader &r) { answers.push_back(readAnswer(r)); });
    return answers;
}

ResponseRecord readResponseRecordValue(JsonReader &reader)
{
    static const StructShape shape("struct ResponseRecord", {{"Status"}, {"Answer", true}});
    ResponseRecord record;
    readStruct(reader, shape, [&](std::size_t field) {
        if (field == 0)
            record.status = static_cast<std::uint32_t>(reader.readUnsigned(std::numeric_limits<std::uint32_t>::max(), "u32"));
        else if (!reader.takeNull())
            record.answers = readAnswers(reader);
    });
    return record;
}

} // namespace

ReadResult<ResponseRecord> readResponseRecord(std::string_view bytes)
{
    return readWhole<ResponseRecord>(bytes, readResponseRecordValue);
}

std::vector<IpAddress> collect_answer_addresses(const std::vector<Answer> &answers)
{
    std::vector<IpAddress> addresses;
    for (const Answer &answer : answers) {
        if (!answer.data)
            continue;
        if (auto address = parseIpAddress(*answer.data))
            addresses.push_back(*address);
    }
    return addresses;
}

std::optional<std::vector<IpAddress>> answerAddresses(const ResponseRecord &record)
{
    if (record.status != 0 || !record.answers)
        return std::nullopt;
    return collect_answer_addresses(*record.answers);
}

} // namespace urt::json
