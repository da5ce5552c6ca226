#pragma once

#include <string>
#include <vector>

// Start-up registration of the program's schema files with the protobuf
// runtime's generated pool. It runs once before main in a fixed order, so
// reflection (text form, merges between classes) finds every file even in a
// program that never touches some of the classes.
class ZemvoProtoRegistry
{
public:
    // The schema file names in registration order.
    static const std::vector<std::string> &fileNames();

    // Registers every file not yet registered, imports first. Idempotent and
    // cheap after the first call; called by the static initialiser.
    static void registerAll();
};
