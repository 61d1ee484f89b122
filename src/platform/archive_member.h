// Reading one member out of a map archive (the MPQ archive behind a map file's 512-byte header, or
// at the very start of a map file that has none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace keldra {

// Members larger than this are treated as missing: a preview or minimap is a few hundred KiB, and
// a hostile archive must not make the program allocate what its tables claim.
inline constexpr std::size_t max_archive_member_size = std::size_t{64} * 1024 * 1024;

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
// StormLib does the reading in a reader process of its own, forked on the first call and kept:
// a damaged archive that crashes it, hangs it (10 seconds) or corrupts its memory gives an empty
// vector, and the next call gets a new reader. Safe to call from several threads. Calls from the
// process's main thread go to a reader of their own; calls from all other threads take turns at a
// second one, so a slow archive read elsewhere never holds up the main (UI) thread.
std::vector<std::uint8_t> read_archive_member(const std::string& map_path,
                                              const std::string& member_name,
                                              std::size_t max_size = max_archive_member_size);

} // namespace keldra
