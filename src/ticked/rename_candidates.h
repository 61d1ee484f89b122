// The names "rename to map name" tries for one file: name.ext, name~1.ext, name~2.ext, ...
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace keldra {

// The text after the last "." of `file_name`, in its own letter case ("w3x" of "a.b.w3x"); empty
// when the name holds no ".". Taken from the name alone, so a "." in a folder name never counts.
QByteArray captured_extension(const QByteArray& file_name);

// `map_name` + "." + `extension` for counter 0, `map_name` + "~" + counter + "." + `extension`
// for a positive counter (decimal, no leading zeros).
QByteArray candidate_name(const QByteArray& map_name, const QByteArray& extension,
                          std::uint64_t counter);

// Whether `name`, joined to a folder, stays inside that folder or its subfolders: false for an
// absolute name, a name with a ".." component and a name holding a NUL byte (the system would cut
// the path there). A map name comes from a downloaded file and must not reach other folders.
bool stays_in_folder(const QByteArray& name);

// What to do with one file.
struct RenamePlan {
    enum class Kind {
        unchanged, // the file already carries its map name: no rename, no balloon
        rename,    // rename it to `name`
        refused,   // the name would leave the folder: report the failure, touch nothing
    } kind;
    QByteArray name; // the chosen name, a file name relative to the folder (rename only)
};

// Runs the candidate series for the file `file_name` in `folder` (ending in "/") whose map name
// is `map_name`: the plain candidate ends it when it equals `file_name` byte for byte; otherwise
// the first candidate that does not exist, or that equals `file_name`, is chosen. `exists` gets
// folder + candidate and tells whether any entry is there; it is never called with a refused name.
RenamePlan plan_rename(const QByteArray& folder, const QByteArray& file_name,
                       const QByteArray& map_name, const QByteArray& extension,
                       const std::function<bool(const QByteArray& path)>& exists);

} // namespace keldra
