#include "platform/map_reader_confinement.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <linux/landlock.h>
#include <memory>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KELDRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELDRA_ADDRESS_SANITIZER 1
#endif
#endif

namespace keldra {
namespace {

struct Limit {
    int resource;
    rlim_t soft;
    rlim_t hard;
};

// A map's members need a few MiB, StormLib's tables at most 64 MiB each: 1 GiB leaves room and
// still stops an allocation a lying archive asks for. The reader retires itself after 10 seconds
// of processor time (map_reader_service.cpp), so the soft limit is met only by a request that
// spins, and the program has given up on that one already.
constexpr rlim_t address_space_limit = rlim_t{1} << 30;
constexpr rlim_t processor_seconds = 25;

bool set_resource_limits() {
    const std::array limits{
#ifndef KELDRA_ADDRESS_SANITIZER
        // AddressSanitizer reserves terabytes of shadow memory at start and cannot live with it.
        Limit{RLIMIT_AS, address_space_limit, address_space_limit},
#endif
        Limit{RLIMIT_CPU, processor_seconds, processor_seconds + 1},
        Limit{RLIMIT_NOFILE, 16, 16},
        Limit{RLIMIT_CORE, 0, 0},
        Limit{RLIMIT_FSIZE, 0, 0},
    };
    for (const Limit& limit : limits) {
        // A limit the user set lower already stays: raising it is not ours to do.
        rlimit value{};
        if (::getrlimit(limit.resource, &value) != 0) {
            return false;
        }
        value.rlim_cur = std::min({limit.soft, value.rlim_cur, value.rlim_max});
        value.rlim_max = std::min(limit.hard, value.rlim_max);
        if (::setrlimit(limit.resource, &value) != 0) {
            return false;
        }
    }
    return true;
}

// Every file system right Landlock can take away that is no reading. The kernel refuses rights
// newer than its interface version, so those are asked for only where it knows them.
__u64 writing_rights(long abi) {
    __u64 rights =
        LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
        LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
        LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
        LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2) {
        rights |= LANDLOCK_ACCESS_FS_REFER;
    }
    return rights;
}

// Best effort: a kernel without Landlock leaves the filter below as the only guard, which is
// enough on its own; Landlock adds a second, independent one.
void restrict_file_system_to_reading() {
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) {
        return;
    }
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs = writing_rights(abi);
    const long fd = ::syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0);
    if (fd < 0) {
        return;
    }
    ::syscall(SYS_landlock_restrict_self, fd, 0);
    ::close(static_cast<int>(fd));
}

struct FilterRelease {
    void operator()(void* filter) const { seccomp_release(filter); }
};
using Filter = std::unique_ptr<void, FilterRelease>;

// What reading a map and answering on the socket takes: file reading, the allocator's memory
// calls, the socket's messages, clocks, random bytes for the allocator, and ending.
constexpr std::array allowed_calls{
    SCMP_SYS(read),          SCMP_SYS(readv),
    SCMP_SYS(pread64),       SCMP_SYS(write),
    SCMP_SYS(writev),        SCMP_SYS(lseek),
    SCMP_SYS(fstat),         SCMP_SYS(newfstatat),
    SCMP_SYS(statx),         SCMP_SYS(close),
    SCMP_SYS(munmap),        SCMP_SYS(mremap),
    SCMP_SYS(brk),           SCMP_SYS(madvise),
    SCMP_SYS(recvmsg),       SCMP_SYS(recvfrom),
    SCMP_SYS(sendmsg),       SCMP_SYS(sendto),
    SCMP_SYS(exit),          SCMP_SYS(exit_group),
    SCMP_SYS(rt_sigreturn),  SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday),
    SCMP_SYS(getrandom),     SCMP_SYS(futex),
    SCMP_SYS(sched_yield),   SCMP_SYS(getpid),
    SCMP_SYS(gettid),
};

// Calls that StormLib or the C library may try and then do without: they fail as the kernel
// would refuse them, instead of ending the reader.
struct Refusal {
    int call;
    int error;
};
constexpr std::array refused_calls{
    Refusal{SCMP_SYS(open), EPERM},     Refusal{SCMP_SYS(creat), EPERM},
    Refusal{SCMP_SYS(openat2), ENOSYS}, Refusal{SCMP_SYS(clone3), ENOSYS},
    Refusal{SCMP_SYS(ioctl), ENOTTY},
};

bool add_rule(const Filter& filter, std::uint32_t action, int call,
              std::initializer_list<scmp_arg_cmp> arguments = {}) {
    return seccomp_rule_add_array(filter.get(), action, call,
                                  static_cast<unsigned int>(arguments.size()),
                                  arguments.begin()) == 0;
}

// openat for reading only; opening to write or create fails with EPERM, as on a read-only file
// system, since StormLib tries that on some paths and goes on without.
bool add_open_rules(const Filter& filter) {
    constexpr scmp_datum_t access_and_create = O_ACCMODE | O_CREAT;
    const std::uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
    return add_rule(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat),
                    {SCMP_A2(SCMP_CMP_MASKED_EQ, access_and_create, O_RDONLY)}) &&
           add_rule(filter, refuse, SCMP_SYS(openat),
                    {SCMP_A2(SCMP_CMP_MASKED_EQ, O_ACCMODE, O_WRONLY)}) &&
           add_rule(filter, refuse, SCMP_SYS(openat),
                    {SCMP_A2(SCMP_CMP_MASKED_EQ, O_ACCMODE, O_RDWR)}) &&
           add_rule(filter, refuse, SCMP_SYS(openat),
                    {SCMP_A2(SCMP_CMP_MASKED_EQ, O_ACCMODE | O_CREAT, O_RDONLY | O_CREAT)});
}

// The allocator maps and protects memory, but nothing executable: a reader taken over by a
// hostile map cannot load code of its own. Signals only to itself, as abort() sends them.
// fcntl up to F_GETFL reads and sets descriptor flags (F_DUPFD, which is 0, comes along and is
// bounded by the descriptor limit).
bool add_memory_and_signal_rules(const Filter& filter) {
    constexpr scmp_datum_t executable = PROT_EXEC;
    return add_rule(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap),
                    {SCMP_A2(SCMP_CMP_MASKED_EQ, executable, 0)}) &&
           add_rule(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect),
                    {SCMP_A2(SCMP_CMP_MASKED_EQ, executable, 0)}) &&
           add_rule(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill),
                    {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()))}) &&
           add_rule(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_LE, F_GETFL)});
}

bool install_system_call_filter() {
    const Filter filter(seccomp_init(SCMP_ACT_KILL_PROCESS));
    if (!filter) {
        return false;
    }
    for (const int call : allowed_calls) {
        if (!add_rule(filter, SCMP_ACT_ALLOW, call)) {
            return false;
        }
    }
    for (const Refusal& refusal : refused_calls) {
        if (!add_rule(filter, SCMP_ACT_ERRNO(static_cast<std::uint32_t>(refusal.error)),
                      refusal.call)) {
            return false;
        }
    }
    return add_open_rules(filter) && add_memory_and_signal_rules(filter) &&
           seccomp_load(filter.get()) == 0;
}

} // namespace

bool confine_map_reader() {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !set_resource_limits()) {
        return false;
    }
    restrict_file_system_to_reading();
    return install_system_call_filter();
}

} // namespace keldra
