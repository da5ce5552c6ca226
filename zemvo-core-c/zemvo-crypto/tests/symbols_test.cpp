// The library's exported surface must be exactly the checked-in list, so
// that nothing leaves the library by accident and nothing is dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> exportedSymbols(const std::string &archive)
{
    // readelf shows the visibility that nm hides: hidden symbols are the
    // library's internals.
    std::string command = "readelf -sW " + archive;
    FILE *pipe = popen(command.c_str(), "r");
    std::set<std::string> names;
    if (pipe == nullptr)
        return names;
    char line[4096];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name))
            continue;
        if ((type == "FUNC" || type == "OBJECT") && bind == "GLOBAL" && vis == "DEFAULT" && ndx != "UND" &&
            name.rfind("__", 0) != 0)
            names.insert(name);
    }
    pclose(pipe);
    return names;
}

TEST(Symbols, ExportsMatchTheCheckedInList)
{
    std::set<std::string> expected;
    std::ifstream list(std::string(std::getenv("ZEMVO_SOURCE_DIR")) +
                       "/zemvo-core-c/zemvo-crypto/tests/exported-symbols.txt");
    ASSERT_TRUE(list.good());
    for (std::string name; std::getline(list, name);)
        if (!name.empty() && name[0] != '#')
            expected.insert(name);

    std::set<std::string> actual = exportedSymbols(ZEMVO_CRYPTO_ARCHIVE);
    for (const std::string &name : actual)
        EXPECT_TRUE(expected.count(name)) << "exported but not listed: " << name;
    for (const std::string &name : expected)
        EXPECT_TRUE(actual.count(name)) << "listed but not exported: " << name;
}

}  // namespace
