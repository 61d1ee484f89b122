// Reading one member out of a map archive (the MPQ archive behind a map file's 512-byte header, or
// at the very start of a map file that has none).
#pragma once

#include "platform/map_reader_client.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace keldra {

// Members larger than this are treated as missing: a preview or minimap is a few hundred KiB, and
// a hostile archive must not make the program allocate what its tables claim.
inline constexpr std::size_t max_archive_member_size = std::size_t{64} * 1024 * 1024;

// Who is waiting for a member. The UI thread's requests (the pictures of the selected row) have a
// reader of their own with a 2-second limit per member, so a map that stalls the reader of tool
// tips or keldra-list --details (10 seconds each) never holds back the window.
enum class ReaderLane { ui, background };

// The bytes of the member `member_name` (for example "war3mapPreview.tga") of the map file at
// `map_path` (raw bytes, as the file system names it). The archive is opened read-only and closed
// again before the call returns; nothing is kept between calls.
//
// Returns an empty vector, and reports nothing, when the path is not a regular file, the file is
// not an archive StormLib can open, its header claims tables over 64 MiB or far larger than the
// file or a sector size StormLib cannot divide by, or the member is missing, empty or larger than
// `max_size` (never more than max_archive_member_size is allocated, whatever `max_size` says). When
// the archive delivers fewer bytes than the member's recorded size (a damaged or "protected" map),
// the bytes it could not deliver stay zero: what StormLib can read is what the program shows.
//
// StormLib does the reading in the lane's reader process, keldra-map-reader, started with exec on
// the lane's first call and kept: it holds no descriptor of the program, ends with it, and may do
// little but read files. A damaged archive that crashes it, hangs it past the lane's limit, or
// makes it break its confinement or answer out of line gives an empty vector, and the next call
// gets a new reader. Safe to call from several threads. Calls of the UI lane take turns; the
// background lane has two readers, so two of its calls are read at once (a scan names two groups
// of maps at a time) and a third waits for one of them; a lone call always gets the first reader.
std::vector<std::uint8_t> read_archive_member(const std::string& map_path,
                                              const std::string& member_name,
                                              std::size_t max_size = max_archive_member_size,
                                              ReaderLane lane = ReaderLane::background);

// The member `member_name` of each map of `map_paths`, in order, each as read_archive_member gives
// it, with several requests in flight at once: a scan asks for thousands, and one round trip to
// the reader after another would cost more than the reading. A map that crashes or hangs the
// reader costs its own member only.
std::vector<std::vector<std::uint8_t>>
read_archive_members(const std::vector<std::string>& map_paths, const std::string& member_name,
                     std::size_t max_size = max_archive_member_size,
                     ReaderLane lane = ReaderLane::background);

// The reader executable: keldra-map-reader beside the running executable, else the one the build
// made. Tests and benchmarks may name another (a reader build with requests of their own); the
// running readers of both lanes are then replaced.
std::string map_reader_program();
void use_map_reader_program(const std::string& program);

// The lane's (first) reader, for tests and benchmarks; a restart of the background lane stops
// both of its readers.
MapReaderStatus map_reader_status(ReaderLane lane);
void restart_map_reader(ReaderLane lane);

} // namespace keldra
