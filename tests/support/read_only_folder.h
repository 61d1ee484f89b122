// Makes a folder refuse new and removed entries for the life of the object, also for root: root
// ignores permission bits, so it gets the immutable flag as well.
#pragma once

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra::test {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        struct stat info {};
        if (::stat(folder_.c_str(), &info) != 0) {
            return;
        }
        mode_ = info.st_mode & 07777;
        ::chmod(folder_.c_str(), 0555);
        if (::geteuid() == 0) {
            immutable_ = set_immutable(true);
        }
        effective_ = !can_create_entry();
    }
    ~ReadOnlyFolder() { restore(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False when this system lets the caller write into the folder anyway; tests skip then.
    bool effective() const { return effective_; }

    void restore() {
        if (immutable_) {
            set_immutable(false);
            immutable_ = false;
        }
        if (mode_ != 0) {
            ::chmod(folder_.c_str(), mode_);
            mode_ = 0;
        }
    }

private:
    bool set_immutable(bool on) const {
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    bool can_create_entry() const {
        const std::string probe = (folder_ / ".probe").string();
        const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }

    std::filesystem::path folder_;
    mode_t mode_ = 0;
    bool immutable_ = false;
    bool effective_ = false;
};

} // namespace keldra::test
