// The reader holds its answers back while more requests wait, so it must know exactly when the
// next request has arrived whole: holding them while it then waits for the program would leave
// the program waiting for answers that never come.
#include "platform/file_descriptor.h"
#include "platform/map_reader_protocol.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>

namespace keldra::map_reader {
namespace {

std::string request_bytes(const Request& request) {
    std::string message;
    append_request(message, request);
    return message;
}

bool write_text(int fd, const std::string& text) {
    return write_fully(fd, std::as_bytes(std::span(text))) == text.size();
}

TEST(RequestReaderTest, AWholeRequestWaitsOnlyOnceEveryByteOfItHasArrived) {
    const Request first{1, "/maps/first.w3x", "war3map.w3i", 1024};
    const Request second{2, "/maps/地图.w3x", "war3mapPreview.tga", 4096};
    const std::string whole = request_bytes(second);
    for (std::size_t arrived = 0; arrived <= whole.size(); ++arrived) {
        SCOPED_TRACE(arrived);
        std::array<int, 2> ends{};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
        const FileDescriptor program(ends[0]);
        const FileDescriptor reader_end(ends[1]);
        ASSERT_TRUE(write_text(program.get(), request_bytes(first) + whole.substr(0, arrived)));

        RequestReader reader(reader_end.get());
        Request request;
        ASSERT_TRUE(reader.next(request));
        EXPECT_EQ(request.id, first.id);
        EXPECT_EQ(reader.has_whole_request(), arrived == whole.size());
        if (arrived == whole.size()) {
            ASSERT_TRUE(reader.next(request));
            EXPECT_EQ(request.map_path, second.map_path);
            EXPECT_EQ(request.member_name, second.member_name);
            EXPECT_EQ(request.max_size, second.max_size);
            EXPECT_FALSE(reader.has_whole_request());
        }
    }
}

} // namespace
} // namespace keldra::map_reader
