// Feeds arbitrary bytes to the thumbnail cache's PNG text reader, and what it reads back through
// the writer once more.
#include "previews/thumbnail_stamp.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const auto text = keldra::read_thumbnail_text(file);
    if (!text) {
        return 0;
    }
    // A file the reader takes starts as a PNG does, so the writer must take it too, and its stamp
    // must come first when read back: the old texts are still there, but later.
    const std::string uri = text->uri.value_or("file:///maps/fuzz.w3x");
    // Times before 1970 for small inputs, and sizes with every digit used.
    const keldra::FileStamp stamp{static_cast<std::int64_t>(size) - 1000,
                                  ~static_cast<std::uint64_t>(size)};
    const auto stamped = keldra::with_stamp_chunks(file, uri, stamp);
    if (!stamped) {
        __builtin_trap();
    }
    const auto again = keldra::read_thumbnail_text(*stamped);
    if (!again || again->uri != uri || again->mtime != std::to_string(stamp.mtime) ||
        again->size != std::to_string(stamp.size) || !keldra::describes(*again, uri, stamp)) {
        __builtin_trap();
    }
    return 0;
}
