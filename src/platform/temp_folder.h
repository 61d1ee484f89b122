// The program's private temporary folder, where the picture converter is written and run.
#pragma once

#include "platform/environment.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace keldra {

// The private folder "keldra-<uid>" inside `base` (no trailing "/" needed), with "/" appended.
// With `create`, a missing folder is made with mode 0700 first.
// Returns nullopt when the folder is missing, is not a real folder (a symbolic link, say), is not
// owned by the calling user or grants any access to group or others: files at fixed names in a
// folder someone else controls could be swapped under the program.
std::optional<std::string> private_temp_folder_in(const std::string& base, bool create);

// private_temp_folder_in(system_temp_folder(), create).
std::optional<std::string> private_temp_folder(bool create);

// The folder "<pid>/" of process `pid` inside `private_folder` (a folder private_temp_folder_in
// gave), with "/" appended: where that process's preview pipeline keeps its pictures, so two
// running windows never read each other's. With `create`, a missing folder is made with mode 0700
// first. nullopt under the same conditions as private_temp_folder_in.
std::optional<std::string> process_temp_folder_in(const std::string& private_folder, pid_t pid,
                                                  bool create);

// The running process's folder in the private temporary folder; creates both with `create`.
std::optional<std::string> process_temp_folder(bool create);

// Removes the folder of process `pid` in `private_folder` with the files in it; a missing folder
// and failures are ignored.
void remove_process_temp_folder_in(const std::string& private_folder, pid_t pid);

// Removes the folders, in the private temporary folder, of processes that no longer run: those a
// window killed or crashed left behind. The folder of a running process is kept.
void remove_stale_process_temp_folders();

// Removes the running process's folder, at shut-down.
void remove_process_temp_folder();

// Deletes the converter file "conv.exe" from the private temporary folder when that folder is
// usable; a missing file or folder and failures are ignored. Never creates the folder.
void remove_converter_file();

} // namespace keldra
