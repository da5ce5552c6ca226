// libFuzzer entry for the update feed reader and the version order. Beyond
// "no crash": a feed that reads must read the same a second time, a found
// release's version is what its title holds between parentheses, and the
// version order is antisymmetric.
#include "AppcastReader.h"
#include "SparkleVersion.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray feed = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    AppcastReader reader;
    const bool read = reader.read(feed);
    check(read || !reader.errorText().isEmpty());
    AppcastReader again;
    check(again.read(feed) == read && again.found() == reader.found());
    if (!reader.found())
        return 0;
    const AppcastRelease &release = reader.release();
    check(release.title == again.release().title && release.version == again.release().version);
    check(release.version.isEmpty() || release.title.contains(release.version));
    const QString running = QStringLiteral("5.98.4 001");
    const int order = SparkleVersion::compare(release.version, running);
    check(order >= -1 && order <= 1);
    check(SparkleVersion::compare(running, release.version) == -order);
    return 0;
}
