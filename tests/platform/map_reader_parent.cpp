// Stands in for the window in the tests of a killed parent: reads a map's preview on both reader
// lanes, the UI lane's from the main thread and the background lane's from a worker thread that
// ends (as a tool tip's would), prints "ready", and waits to be killed.
//     map_reader_parent MAP
#include "platform/archive_member.h"

#include <cstdio>
#include <thread>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        return 2;
    }
    const std::string map = argv[1];
    const bool ui_read =
        !keldra::read_archive_member(map, "war3mapPreview.tga", keldra::max_archive_member_size,
                                     keldra::ReaderLane::ui)
             .empty();
    bool background_read = false;
    std::thread([&] {
        background_read = !keldra::read_archive_member(map, "war3mapPreview.tga").empty();
    }).join();
    if (!ui_read || !background_read) {
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}
