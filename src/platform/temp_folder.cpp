/*
 * Manages a per-user temporary folder, "keldra-<euid>" inside the system temporary folder, and
 * per-process "<pid>" folders inside it. Every path is returned only after an lstat check: a real
 * folder, owned by the effective user, with no group or other access. Removal goes through the
 * same checks. Stale folders are found by reading folder names as process ids and probing each
 * process with a null signal.
 */
#include "platform/temp_folder.h"

#include "platform/environment.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra {
namespace {

bool is_private_folder(const std::string& path) {
    struct stat info {};
    // lstat, not stat, so a symbolic link is seen as a link and fails the S_ISDIR test.
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<std::string> private_folder_made(const std::string& folder, bool create) {
    // EEXIST is accepted because the folder may already exist. The check below decides whether
    // what is there is usable, and an existing link or foreign folder fails it.
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    if (!is_private_folder(folder)) {
        return std::nullopt;
    }
    return folder + '/';
}

// The process id a folder's name gives, or nothing for every other name.
std::optional<pid_t> process_of(const std::string& name) {
    pid_t pid = 0;
    const char* end = name.data() + name.size();
    const auto [rest, error] = std::from_chars(name.data(), end, pid);
    // The name "123" gives 123. "12a" fails because characters are left over, "0" and "-5" fail
    // the sign test, and from_chars does not accept a leading "+".
    if (error != std::errc() || rest != end || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

bool is_running(pid_t pid) {
    // Signal 0 sends nothing; it only tests whether the process exists. EPERM means the process
    // exists under another user, so it counts as running. A reused pid therefore keeps a stale
    // folder.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::optional<std::string> private_temp_folder_in(const std::string& base, bool create) {
    std::string folder = base;
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    folder += "keldra-" + std::to_string(::geteuid());
    return private_folder_made(folder, create);
}

std::optional<std::string> process_temp_folder_in(const std::string& private_folder, pid_t pid,
                                                  bool create) {
    return private_folder_made(private_folder + std::to_string(pid), create);
}

std::optional<std::string> process_temp_folder(bool create) {
    const auto folder = private_temp_folder(create);
    if (!folder) {
        return std::nullopt;
    }
    return process_temp_folder_in(*folder, ::getpid(), create);
}

void remove_process_temp_folder_in(const std::string& private_folder, pid_t pid) {
    // Only a folder that passes the private folder's checks: never a link to somewhere else.
    if (const auto folder = process_temp_folder_in(private_folder, pid, false)) {
        std::error_code ignored;
        // The error_code overload reports failures there instead of throwing them.
        std::filesystem::remove_all(*folder, ignored);
    }
}

void remove_stale_process_temp_folders() {
    const auto folder = private_temp_folder(false);
    if (!folder) {
        return;
    }
    std::error_code error;
    // If the folder cannot be listed, error is set and the loop runs zero times. Entries whose
    // names are not process ids are skipped.
    for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
        const auto pid = process_of(entry.path().filename().string());
        if (pid && !is_running(*pid)) {
            remove_process_temp_folder_in(*folder, *pid);
        }
    }
}

void remove_process_temp_folder() {
    if (const auto folder = private_temp_folder(false)) {
        remove_process_temp_folder_in(*folder, ::getpid());
    }
}

std::optional<std::string> private_temp_folder(bool create) {
    return private_temp_folder_in(system_temp_folder(), create);
}

void remove_converter_file() {
    if (const auto folder = private_temp_folder(false)) {
        ::unlink((*folder + "conv.exe").c_str());
    }
}

} // namespace keldra
