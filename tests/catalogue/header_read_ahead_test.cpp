#include "catalogue/header_read_ahead.h"
#include "platform/file_descriptor.h"
#include "support/test_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace keldra {
namespace {

using test::map_file_bytes;
using test::TempFolder;
using test::write_file;
using namespace std::string_literals;

FileDescriptor open_folder(const TempFolder& folder) {
    return FileDescriptor(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// What a file should give: its header name, "<archive>" or "<other>".
std::string file_name_for(int index) {
    return "map" + std::to_string(index) + ".w3x";
}

std::string expected_for(int index) {
    if (index % 7 == 3) {
        return "<archive>";
    }
    if (index % 11 == 5) {
        return "<other>";
    }
    return "Map " + std::to_string(index);
}

void write_files(const TempFolder& folder, int count) {
    for (int index = 0; index < count; ++index) {
        const std::string expected = expected_for(index);
        write_file(folder / file_name_for(index), expected == "<archive>" ? "MPQ\x1A garbage"s
                                                  : expected == "<other>"
                                                      ? "not a map"s
                                                      : map_file_bytes(expected));
    }
}

std::string described(const MapHeader& header) {
    switch (header.start) {
    case MapStart::header_block:
        return header.map_name;
    case MapStart::archive:
        return "<archive>";
    case MapStart::other:
        break;
    }
    return "<other>";
}

using Taken = std::vector<std::pair<std::string, std::string>>;

Taken expected_prefix(int count) {
    Taken taken;
    for (int index = 0; index < count; ++index) {
        taken.emplace_back(file_name_for(index), expected_for(index));
    }
    return taken;
}

// Headers come back in the order the files went in, each with its own file, across the growing
// batches and the threads that read them; the folder's descriptor may be closed by the scan
// before the last batches are read.
TEST(HeaderReadAhead, GivesEachFileItsOwnHeaderInTheOrderTheFilesCameIn) {
    const TempFolder folder;
    constexpr int count = 500;
    write_files(folder, count);
    const std::atomic<int> never_stopped{0};
    HeaderReadAhead read_ahead(2, never_stopped);
    Taken taken;
    const HeaderReadAhead::Take take = [&](const std::string& file_name, const MapHeader& header) {
        taken.emplace_back(file_name, described(header));
    };
    {
        const FileDescriptor folder_fd = open_folder(folder);
        for (int index = 0; index < count; ++index) {
            read_ahead.add(folder_fd.get(), file_name_for(index), take);
        }
    }
    EXPECT_TRUE(read_ahead.finish(take));
    EXPECT_EQ(taken, expected_prefix(count));
}

// After a stop nothing more comes back: what came before is the start of the list, in order.
TEST(HeaderReadAhead, AfterAStopNoFileIsTaken) {
    const TempFolder folder;
    constexpr int count = 300;
    write_files(folder, count);
    std::atomic<int> stop_flag{0};
    HeaderReadAhead read_ahead(2, stop_flag);
    Taken taken;
    std::size_t taken_at_stop = 0;
    const HeaderReadAhead::Take take = [&](const std::string& file_name, const MapHeader& header) {
        taken.emplace_back(file_name, described(header));
    };
    const FileDescriptor folder_fd = open_folder(folder);
    for (int index = 0; index < count; ++index) {
        if (index == count / 2) {
            stop_flag.store(1);
            taken_at_stop = taken.size();
        }
        read_ahead.add(folder_fd.get(), file_name_for(index), take);
    }
    EXPECT_FALSE(read_ahead.finish(take));
    EXPECT_EQ(taken.size(), taken_at_stop);
    EXPECT_EQ(taken, expected_prefix(static_cast<int>(taken.size())));
}

} // namespace
} // namespace keldra
