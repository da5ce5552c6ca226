// libFuzzer entry for the BSON reader. Beyond "no crash and no overflow of
// the stack however deep the nesting", a refused document leaves nothing.
#include "BsonReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const BsonReader reader(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (!reader.ok && !reader.hash.isEmpty())
        std::abort();
    return 0;
}
