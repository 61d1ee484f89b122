/*
 * Builds the rename candidates for a map file and picks the first usable one, refusing any
 * candidate that could reach outside the folder.
 */
#include "ticked/rename_candidates.h"

#include <QList>

namespace keldra {

QByteArray captured_extension(const QByteArray& file_name) {
    const qsizetype dot = file_name.lastIndexOf('.');
    return dot < 0 ? QByteArray() : file_name.mid(dot + 1);
}

QByteArray candidate_name(const QByteArray& map_name, const QByteArray& extension,
                          std::uint64_t counter) {
    QByteArray name = map_name;
    if (counter > 0) {
        // Map "Arena", extension "w3x" and counter 2 give "Arena~2.w3x"; counter 0 gives
        // "Arena.w3x".
        name += '~' + QByteArray::number(static_cast<qulonglong>(counter));
    }
    return name + '.' + extension;
}

bool stays_in_folder(const QByteArray& name) {
    if (name.startsWith('/') || name.contains('\0')) {
        return false;
    }
    // Only whole components count, so "a/../b" is refused while "..x" and "a..b" pass.
    for (const QByteArray& component : name.split('/')) {
        if (component == "..") {
            return false;
        }
    }
    return true;
}

RenamePlan plan_rename(const QByteArray& folder, const QByteArray& file_name,
                       const QByteArray& map_name, const QByteArray& extension,
                       const std::function<bool(const QByteArray& path)>& exists) {
    QByteArray name = candidate_name(map_name, extension, 0);
    if (!stays_in_folder(name)) {
        return {RenamePlan::Kind::refused, {}};
    }
    // Only the plain candidate yields unchanged; a numbered candidate that matches the file name
    // still yields a rename.
    if (name == file_name) {
        return {RenamePlan::Kind::unchanged, name};
    }
    // Ends: a folder holds finitely many entries, so some number is free.
    for (std::uint64_t counter = 1; name != file_name && exists(folder + name); ++counter) {
        name = candidate_name(map_name, extension, counter);
        if (!stays_in_folder(name)) {
            return {RenamePlan::Kind::refused, {}};
        }
    }
    return {RenamePlan::Kind::rename, name};
}

} // namespace keldra
