// zemvo-test-hub: a conference hub on loopback for tests and local calls.
//
//   zemvo-test-hub [--listen HOST:PORT]... [--only-from ADDRESS] [--max-users N]
//
// Prints "listening HOST:PORT" per listener, then "ready". Commands on
// standard input: "close REASON" closes every client with that reason;
// "record-media PATH COUNT" writes the next COUNT relayed media packets to
// PATH (answering "failed" when it cannot); "quit" (or the end of input)
// stops the hub.
#include "TestHub.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    TestHub::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "usage: %s [--listen HOST:PORT]... [--only-from ADDRESS] [--max-users N]\n", argv[0]);
            return 2;
        }
        if (arg == "--listen")
            options.listen.push_back(argv[++i]);
        else if (arg == "--only-from")
            options.onlyFrom = argv[++i];
        else if (arg == "--max-users")
            options.maxUsers = uint32_t(std::stoul(argv[++i]));
        else {
            std::fprintf(stderr, "test-hub: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (options.listen.empty())
        options.listen.push_back("127.0.0.1:0");
    TestHub hub(options);
    if (!hub.start())
        return 1;
    for (const std::string &address : hub.addresses())
        std::cout << "listening " << address << "\n";
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("close ", 0) == 0)
            hub.closeAll(int32_t(std::stol(line.substr(6))));
        else if (line.rfind("record-media ", 0) == 0) {
            const size_t space = line.rfind(' ');
            const std::string path = line.substr(13, space > 13 ? space - 13 : 0);
            const int count = space > 13 ? std::atoi(line.c_str() + space + 1) : 0;
            if (path.empty() || !hub.recordMedia(path, count)) {
                std::cout << "failed" << std::endl;
                continue;
            }
        } else if (line == "quit")
            break;
        std::cout << "ok" << std::endl;
    }
    hub.stop();
    return 0;
}
