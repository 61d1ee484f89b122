// Replacing a file's contents whole, so that a reader or a crash never meets a half-written file.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace keldra {

// The file a write to `path` replaces: the target of a symbolic link at `path`, else `path` itself.
std::string replaced_file(const std::string& path);

// Writes `contents` to a new file beside `path` (beside the target when `path` is a symbolic link),
// flushes it to the disk and renames it over `path`, keeping the old file's permission bits when
// there was one (else 0666 less the umask). Returns false, and leaves whatever was at `path`
// untouched and no temporary file behind, when anything fails: the folder cannot be written, the
// disk is full, the rename is refused.
bool replace_file(const std::string& path, std::span<const std::byte> contents);

} // namespace keldra
