// keldra-map-reader: reads members out of map archives for Keldra and its companions, in a process
// of its own that ends with its parent and may do little more than read files. Started by the
// program (platform/map_reader_client.cpp) as
//     keldra-map-reader PARENT-PID LANE
// with /dev/null on descriptors 0 to 2, its socket on descriptor 3 and its progress page on
// descriptor 4; not meant to be run by hand.
// LANE ("ui", "background" or "background-second") only names the process for ps and the tests.
#include "platform/map_reader_confinement.h"
#include "platform/map_reader_protocol.h"
#include "platform/map_reader_service.h"

#include <csignal>
#include <cstdlib>
#include <string_view>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

pid_t parse_pid(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && value > 0) ? static_cast<pid_t>(value) : -1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        return 2;
    }
    // A parent that died before the signal was asked for has already handed this process to
    // another one: then nobody waits for the answers.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parse_pid(argv[1])) {
        return 1;
    }
    keldra::map_reader::ProgressPage progress =
        keldra::map_reader::ProgressPage::adopt(keldra::map_reader::progress_descriptor);
    if (!progress.is_open() || !keldra::confine_map_reader()) {
        return 1;
    }
    keldra::serve_map_requests(keldra::map_reader::socket_descriptor, progress);
    // No exit handlers: a sanitizer's leak check at exit would need calls the filter forbids.
    ::_exit(0);
}
