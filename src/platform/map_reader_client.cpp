#include "platform/map_reader_client.h"

#include "platform/map_reader_protocol.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ; // NOLINT(readability-redundant-declaration): POSIX leaves it undeclared

namespace keldra {
namespace {

using Clock = std::chrono::steady_clock;
using Request = MapReaderClient::Request;

// Requests are small; keeping those in flight within what the socket buffers means sending never
// blocks while the reader blocks on a long answer we have not started to read.
constexpr std::size_t max_in_flight = 32;
constexpr std::size_t max_bytes_in_flight = std::size_t{64} * 1024;

// Room for the answers of a group of map infos, read with one call.
constexpr std::size_t inbox_size = std::size_t{64} * 1024;

std::size_t request_bytes(const Request& request) {
    return request.map_path.size() + request.member_name.size() + 32;
}

// The end of the requests from `first_in_flight` on that may be in flight together (at least one).
std::size_t in_flight_end(const std::vector<Request>& requests, std::size_t first_in_flight) {
    std::size_t end = first_in_flight;
    std::size_t bytes = 0;
    while (end < requests.size() && end - first_in_flight < max_in_flight) {
        bytes += request_bytes(requests[end]);
        if (end > first_in_flight && bytes > max_bytes_in_flight) {
            break;
        }
        ++end;
    }
    return end;
}

// A reader asks the kernel to kill it when its parent ends, and the kernel takes "parent" to mean
// the thread that started it: a reader started from a worker thread would die with that thread.
// So every reader is started from this one thread, which lasts as long as the program.
class SpawnerThread {
public:
    SpawnerThread() : thread_([this] { run(); }) {}
    ~SpawnerThread() {
        {
            const std::scoped_lock lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    SpawnerThread(const SpawnerThread&) = delete;
    SpawnerThread& operator=(const SpawnerThread&) = delete;

    pid_t call(std::function<pid_t()> spawn) {
        std::packaged_task<pid_t()> task(std::move(spawn));
        std::future<pid_t> pid = task.get_future();
        {
            const std::scoped_lock lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
        return pid.get();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            std::packaged_task<pid_t()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<pid_t()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

SpawnerThread& spawner_thread() {
    static SpawnerThread thread;
    return thread;
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

// The reader gets /dev/null on 0 to 2, its socket on 3 and its progress page on 4, and nothing
// else, whatever descriptors a library of the program left open without close-on-exec; its
// signals start from the defaults, whatever the spawning thread blocks.
pid_t spawn_reader(const std::string& program, int socket, int progress, const std::string& lane) {
    SpawnActions actions;
    SpawnAttributes attributes;
    sigset_t signals;
    sigemptyset(&signals);
    ::posix_spawnattr_setsigmask(attributes.get(), &signals);
    sigfillset(&signals);
    ::posix_spawnattr_setsigdefault(attributes.get(), &signals);
    ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0) != 0 ||
        ::posix_spawn_file_actions_adddup2(actions.get(), socket, map_reader::socket_descriptor) !=
            0 ||
        ::posix_spawn_file_actions_adddup2(actions.get(), progress,
                                           map_reader::progress_descriptor) != 0 ||
        ::posix_spawn_file_actions_addclosefrom_np(actions.get(),
                                                   map_reader::progress_descriptor + 1) != 0) {
        return -1;
    }
    std::string parent = std::to_string(::getpid());
    std::string name = lane;
    std::string path = program;
    std::array<char*, 4> arguments{path.data(), parent.data(), name.data(), nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, program.c_str(), actions.get(), attributes.get(), arguments.data(),
                      environ) != 0) {
        return -1;
    }
    return child;
}

// Our end must stay clear of 0 to 2 (a process started with its standard input closed hands out
// 0 first), and what the reader gets clear of 3 and 4, where the reader expects it: a dup2 onto
// itself would keep its close-on-exec flag, and one onto the other would close it.
FileDescriptor moved_above(FileDescriptor fd, int lowest) {
    if (!fd.is_open() || fd.get() >= lowest) {
        return fd;
    }
    return FileDescriptor(::fcntl(fd.get(), F_DUPFD_CLOEXEC, lowest));
}

// Waits until `fd` has something to read (or its end to report); false when `deadline` passes
// first or the wait fails.
bool wait_readable(int fd, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        const int ready_count = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (ready_count < 0 && errno == EINTR) {
            continue; // a signal for the program (a converter that ended, say) is no answer
        }
        return ready_count > 0;
    }
}

} // namespace

MapReaderClient::MapReaderClient(std::string lane, std::chrono::milliseconds limit)
    : lane_(std::move(lane)), limit_(limit), inbox_(inbox_size) {
    // Made first, so it outlives every client at exit.
    spawner_thread();
}

MapReaderClient::~MapReaderClient() {
    stop();
}

std::vector<std::uint8_t> MapReaderClient::read(const std::string& program,
                                                const std::string& map_path,
                                                const std::string& member_name,
                                                std::size_t max_size) {
    const std::scoped_lock one_request_at_a_time(turn_);
    if (program != program_) {
        stop();
    }
    // A reader that died after its last answer (killed from outside, say), that still talks, or
    // whose answer belongs to no request of ours (it babbled after its last one) is replaced,
    // and a fresh one is asked once. A reader that misses the limit is not asked again: the map
    // would most likely stall the next one as well.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!socket_.is_open() && !start(program)) {
            return {};
        }
        const std::uint64_t id = next_id_++;
        if (!is_idle() ||
            !map_reader::send_request(socket_.get(), {id, map_path, member_name, max_size})) {
            stop();
            continue;
        }
        Answer answer = receive_answer(id, max_size);
        if (answer.outcome == Outcome::answered) {
            return std::move(answer.bytes);
        }
        stop();
        if (answer.outcome == Outcome::failed) {
            return {};
        }
    }
    return {};
}

std::vector<std::vector<std::uint8_t>>
MapReaderClient::read_many(const std::string& program, const std::vector<Request>& requests) {
    const std::scoped_lock one_series_at_a_time(turn_);
    if (program != program_ || (socket_.is_open() && !is_idle())) {
        stop();
    }
    std::vector<std::vector<std::uint8_t>> members(requests.size());
    Series series(requests.size());
    while (series.next_to_receive < requests.size()) {
        if (!socket_.is_open()) {
            if (!start(program)) {
                return members;
            }
            // What the old reader left unanswered goes again.
            series.next_to_send = series.next_to_receive;
        }
        // Topped up once half the window is answered, so that a long series goes out in a few
        // writes rather than one for each request.
        if (series.next_to_send - series.next_to_receive <= max_in_flight / 2) {
            const std::size_t end =
                std::max(series.next_to_send, in_flight_end(requests, series.next_to_receive));
            if (send_requests(requests, series.next_to_send, end, series)) {
                series.next_to_send = end;
            } // else the answers already asked for tell what happened
        }
        const std::size_t index = series.next_to_receive;
        Answer answer = series.next_to_send > index
                            ? receive_answer(series.ids[index], requests[index].max_size)
                            : Answer{Outcome::failed, {}};
        if (answer.outcome == Outcome::answered) {
            members[index] = std::move(answer.bytes);
            series.answered(index);
        } else {
            stop();
            series.give_up(series.request_in_progress(progress_.working_on()));
        }
    }
    return members;
}

void MapReaderClient::restart() {
    const std::scoped_lock lock(turn_);
    stop();
}

MapReaderStatus MapReaderClient::status() {
    const std::scoped_lock lock(status_mutex_);
    return status_;
}

bool MapReaderClient::start(const std::string& program) {
    std::array<int, 2> ends{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        return false;
    }
    constexpr int above_the_readers = map_reader::progress_descriptor + 1;
    FileDescriptor ours = moved_above(FileDescriptor(ends[0]), 3);
    const FileDescriptor theirs = moved_above(FileDescriptor(ends[1]), above_the_readers);
    map_reader::ProgressPage progress = map_reader::ProgressPage::create();
    const FileDescriptor progress_fd = moved_above(progress.take_descriptor(), above_the_readers);
    if (!ours.is_open() || !theirs.is_open() || !progress.is_open() || !progress_fd.is_open()) {
        return false;
    }
    const pid_t child = spawner_thread().call(
        [&] { return spawn_reader(program, theirs.get(), progress_fd.get(), lane_); });
    if (child < 0) {
        return false;
    }
    socket_ = std::move(ours);
    progress_ = std::move(progress);
    child_ = child;
    program_ = program;
    const std::scoped_lock lock(status_mutex_);
    status_.running = child;
    ++status_.started;
    return true;
}

// Between requests a reader says nothing: anything to read, or the end of the conversation, means
// it is gone or babbling.
bool MapReaderClient::is_idle() const {
    pollfd ready{socket_.get(), POLLIN, 0};
    return inbox_begin_ == inbox_end_ && ::poll(&ready, 1, 0) == 0;
}

// Sends the requests of [first, end) not given up in one write, each under a fresh id.
bool MapReaderClient::send_requests(const std::vector<Request>& requests, std::size_t first,
                                    std::size_t end, Series& series) {
    std::string message;
    for (std::size_t index = first; index < end; ++index) {
        if (series.given_up[index]) {
            continue;
        }
        const Request& request = requests[index];
        series.ids[index] = next_id_++;
        map_reader::append_request(
            message, {series.ids[index], request.map_path, request.member_name, request.max_size});
    }
    return message.empty() ||
           map_reader::send_all(socket_.get(), std::as_bytes(std::span(message)));
}

MapReaderClient::Answer MapReaderClient::receive_answer(std::uint64_t id, std::size_t max_size) {
    const Clock::time_point deadline = Clock::now() + limit_;
    map_reader::AnswerHeader header;
    if (!receive_before(std::as_writable_bytes(std::span(&header, 1)), deadline)) {
        return {Outcome::failed, {}};
    }
    if (header.id != id) {
        return {Outcome::out_of_line, {}};
    }
    if (header.size > max_size) {
        return {Outcome::failed, {}};
    }
    std::vector<std::uint8_t> bytes(header.size);
    if (!receive_before(std::as_writable_bytes(std::span(bytes)), deadline)) {
        return {Outcome::failed, {}};
    }
    if (header.retiring != 0) {
        stop();
    }
    return {Outcome::answered, std::move(bytes)};
}

// Fills `out`, from the inbox first, then from the socket; false when the data ends, an error
// occurs or `deadline` passes first.
bool MapReaderClient::receive_before(std::span<std::byte> out, Clock::time_point deadline) {
    for (;;) {
        const std::size_t from_inbox = std::min(out.size(), inbox_end_ - inbox_begin_);
        std::copy_n(inbox_.begin() + static_cast<std::ptrdiff_t>(inbox_begin_), from_inbox,
                    out.begin());
        inbox_begin_ += from_inbox;
        out = out.subspan(from_inbox);
        if (out.empty()) {
            return true;
        }
        if (!wait_readable(socket_.get(), deadline)) {
            return false;
        }
        // A member larger than the inbox goes straight to its place.
        const bool straight = out.size() >= inbox_.size();
        const ssize_t got = read_some(socket_.get(), straight ? out : std::span(inbox_));
        if (got <= 0) {
            return false;
        }
        if (straight) {
            out = out.subspan(static_cast<std::size_t>(got));
        } else {
            inbox_begin_ = 0;
            inbox_end_ = static_cast<std::size_t>(got);
        }
    }
}

void MapReaderClient::stop() {
    socket_.close();
    inbox_begin_ = 0;
    inbox_end_ = 0;
    if (child_ <= 0) {
        return;
    }
    ::kill(child_, SIGKILL);
    int wait_status = 0;
    pid_t ended = -1;
    do {
        ended = ::waitpid(child_, &wait_status, 0);
    } while (ended < 0 && errno == EINTR);
    const std::scoped_lock lock(status_mutex_);
    status_.last_end_signal =
        (ended == child_ && WIFSIGNALED(wait_status)) ? WTERMSIG(wait_status) : 0;
    status_.running = -1;
    child_ = -1;
}

MapReaderClient::Series::Series(std::size_t size) : ids(size), given_up(size) {}

void MapReaderClient::Series::answered(std::size_t index) {
    next_to_receive = index + 1;
    skip_given_up();
}

void MapReaderClient::Series::give_up(std::size_t index) {
    given_up[index] = true;
    skip_given_up();
}

// The request in flight the reader was working on when it broke, told by its progress page: the
// ones before it were answered, and their answers held back went with the reader. When the page
// names none of them (the reader broke before starting one, or wrote nonsense there), the oldest
// one takes the blame, so that every breakdown ends one request and a series always ends.
std::size_t MapReaderClient::Series::request_in_progress(std::uint64_t working_on) const {
    for (std::size_t index = next_to_receive; index < next_to_send; ++index) {
        if (!given_up[index] && ids[index] == working_on) {
            return index;
        }
    }
    return next_to_receive;
}

void MapReaderClient::Series::skip_given_up() {
    while (next_to_receive < given_up.size() && given_up[next_to_receive]) {
        ++next_to_receive;
    }
}

} // namespace keldra
