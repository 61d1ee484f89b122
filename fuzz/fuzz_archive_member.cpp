// Feeds arbitrary bytes, as a map file, to the archive reader. StormLib parses the archive's
// tables in keldra-map-reader (found beside this target in the build's bin/), where some damaged
// archives crash it; its descriptors 0 to 2 are /dev/null, so the sanitizer's reports from there
// do not show. The caller must never crash, hang or get more than the size limit.
#include "platform/archive_member.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string scratch_path() {
    char folder[] = "/tmp/fuzz-archive-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::abort();
    }
    return std::string(folder) + "/map.w3x";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratch_path();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    ::close(fd);
    for (const char* member : {"war3mapPreview.tga", "war3mapMap.blp", "war3map.w3i"}) {
        if (keldra::read_archive_member(path, member).size() > keldra::max_archive_member_size) {
            __builtin_trap();
        }
    }
    return 0;
}
