// keldra-sample-maps FOLDER: fills FOLDER (made when missing) with sample maps to try Keldra on.
#include "sample_maps/sample_maps.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: keldra-sample-maps FOLDER\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    if (error) {
        std::fprintf(stderr, "keldra-sample-maps: cannot make %s: %s\n", argv[1],
                     error.message().c_str());
        return 1;
    }
    const int written = keldra::write_sample_folder(argv[1]);
    std::printf("%d sample maps in %s\n", written, argv[1]);
    return written > 0 ? 0 : 1;
}
