// Reading crafted bodies of the kinds whose readers once grew with the
// square of their size, against reading a plain text body of the same size.
// Each kind is read at 1, 2 and 4 MB: the ratio to the plain body must stay
// flat as the size doubles. Parsing the crafted body alone is printed too:
// a body of many small strings costs protobuf one allocation each, which no
// reader can undercut, so a reader's cost is a small multiple of that parse
// and stays linear.
#include "BenchTiming.h"
#include "MessageBody.pb.h"
#include "ZemvoControlContent.h"
#include "ZemvoFileMetadata.h"
#include "ZemvoReactions.h"
#include "ZemvoTextContent.h"

#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Reader = std::function<void(const std::string &)>;

MessageBody parsed(const std::string &bytes)
{
    MessageBody body;
    body.ParseFromString(bytes);
    return body;
}

std::string plainText(size_t size)
{
    MessageBody body;
    body.mutable_text()->set_text(std::string(size, 'a'));
    return body.SerializeAsString();
}

std::string manyReactionUsers(size_t size)
{
    MessageBody body;
    MessageBody_Reaction *reaction = body.add_reactions();
    reaction->set_identifier("10084");
    for (size_t i = 0, bytes = 0; bytes < size; ++i) {
        reaction->add_userids("user-" + std::to_string(i));
        bytes += reaction->userids(static_cast<int>(i)).size() + 2;
    }
    return body.SerializeAsString();
}

std::string manyAddedMembers(size_t size)
{
    MessageBody body;
    MessageBody_Control_State *state = body.mutable_control()->mutable_update();
    for (size_t i = 0, bytes = 0; bytes < size; ++i) {
        state->add_addedmembers("member-" + std::to_string(i));
        bytes += state->addedmembers(static_cast<int>(i)).size() + 2;
    }
    return body.SerializeAsString();
}

// One small reaction entry per user, all naming the same reaction.
std::string manyReactionEntries(size_t size)
{
    MessageBody body;
    for (size_t i = 0, bytes = 0; bytes < size; ++i) {
        MessageBody_Reaction *reaction = body.add_reactions();
        reaction->set_identifier(i % 2 ? "10084" : "\xE2\x9D\xA4");
        reaction->add_userids("u" + std::to_string(i));
        bytes += static_cast<size_t>(reaction->ByteSizeLong()) + 2;
    }
    return body.SerializeAsString();
}

std::string manyCuts(size_t size)
{
    MessageBody body;
    MessageBody_Text *text = body.mutable_text();
    text->set_text(std::string(size / 2, 'a'));
    // A cut takes about eight bytes on the wire.
    for (quint64 i = 0, bytes = size / 2; bytes < size; i += 2, bytes += 8) {
        MessageBody_Text_TextCut *cut = text->add_textcut();
        cut->set_startindex(i % (size / 2));
        cut->set_endindex(i % (size / 2));
    }
    return body.SerializeAsString();
}

std::string manyOverrides(size_t size)
{
    MessageBody body;
    std::string name;
    const std::string rlo = "\xE2\x80\xAE"; // U+202E
    while (name.size() < size)
        name += "a" + rlo;
    body.mutable_file()->mutable_filemetadata()->set_name(name);
    return body.SerializeAsString();
}

struct Kind
{
    const char *name;
    std::string (*make)(size_t);
    Reader read;
};

double secondsFor(const Reader &read, const std::string &bytes)
{
    const auto start = std::chrono::steady_clock::now();
    read(bytes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}


} // namespace

int main()
{
    // The readers log a line per bad entry or name; the bench measures
    // reading.
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false\n*.debug=false"));
    int sink = 0;
    const Reader readPlain = [&](const std::string &b) {
        sink += ZemvoTextContent::displayText(parsed(b).text()).size();
    };
    // The parse's own result keeps it from being optimised away; sizing the
    // message would walk it a second time and inflate the floor.
    const Reader parseAlone = [&](const std::string &b) {
        MessageBody body;
        sink += body.ParseFromString(b);
    };
    const std::vector<Kind> kinds = {
        {"reactions", manyReactionUsers,
         [&](const std::string &b) { sink += ZemvoReactions::load(parsed(b)).size(); }},
        {"added members", manyAddedMembers,
         [&](const std::string &b) {
             ZemvoControlReading reading;
             ZemvoControlContent::read(parsed(b), &reading);
             sink += reading.addedMembers.size();
         }},
        {"reaction entries", manyReactionEntries,
         [&](const std::string &b) { sink += ZemvoReactions::load(parsed(b)).size(); }},
        {"text cuts", manyCuts, readPlain},
        {"file name overrides", manyOverrides,
         [&](const std::string &b) {
             ZemvoCore::FileInfo entry;
             readFileMessageMetadata(entry, parsed(b).file());
             sink += entry.name.size();
         }},
    };
    constexpr int kRounds = 7;
    for (size_t size : {size_t(1) << 20, size_t(2) << 20, size_t(4) << 20}) {
        const std::string plain = plainText(size);
        for (const Kind &kind : kinds) {
            const std::string hostile = kind.make(size);
            std::vector<double> ours, base, parseOnly;
            for (int round = 0; round < kRounds; ++round) { // interleaved
                ours.push_back(secondsFor(kind.read, hostile));
                base.push_back(secondsFor(readPlain, plain));
                parseOnly.push_back(secondsFor(parseAlone, hostile));
            }
            const double o = bench::median(ours), b = bench::median(base), p = bench::median(parseOnly);
            std::printf("hostile body %-19s %4zu KiB: %8.2f ms, plain text body %8.2f ms, ratio %6.2f;"
                        " protobuf parse alone %8.2f ms, ratio to it %.2f\n",
                        kind.name, size >> 10, o * 1e3, b * 1e3, o / b, p * 1e3, o / p);
            std::fflush(stdout);
        }
    }
    std::fprintf(stderr, "%s", sink == -1 ? "\n" : "");
    return 0;
}
