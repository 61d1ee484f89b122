// Looking at map reader processes from outside, through /proc.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace keldra::test {

// Polls `condition` until it holds or `limit` has passed; true when it held.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string proc_text(pid_t pid, const std::string& entry) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + entry);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The children of every thread of `pid`: readers are started from a thread of their own.
inline std::vector<pid_t> child_processes(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child = 0; list >> child;) {
            children.push_back(child);
        }
    }
    return children;
}

// The map readers among the children of `pid` whose lane argument is `lane` ("" for any).
inline std::vector<pid_t> reader_processes(pid_t pid, const std::string& lane = "") {
    std::vector<pid_t> readers;
    for (const pid_t child : child_processes(pid)) {
        const std::string command = proc_text(child, "cmdline");
        const bool is_reader = command.find("keldra-map-reader") != std::string::npos;
        const bool in_lane = lane.empty() || command.ends_with(std::string(1, '\0') + lane + '\0');
        if (is_reader && in_lane) {
            readers.push_back(child);
        }
    }
    return readers;
}

// Ended: no such process, or a zombie nobody has collected yet.
inline bool has_ended(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    const std::string stat = proc_text(pid, "stat");
    const auto name_end = stat.rfind(')');
    return name_end == std::string::npos || stat.substr(name_end + 2, 1) == "Z";
}

// The descriptor numbers a process holds, each with what it points to.
inline std::map<int, std::string> open_descriptors(pid_t pid) {
    std::map<int, std::string> descriptors;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        descriptors[std::stoi(entry.path().filename().string())] =
            std::filesystem::read_symlink(entry.path(), error).string();
    }
    return descriptors;
}

} // namespace keldra::test
