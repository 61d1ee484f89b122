// The program's side of one map reader process: started with exec on first use, asked over a
// socket, and replaced when it crashes, hangs or answers out of line.
#pragma once

#include "platform/file_descriptor.h"
#include "platform/map_reader_protocol.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace keldra {

struct MapReaderStatus {
    pid_t running = -1;      // the reader's process id, -1 when none runs
    int started = 0;         // readers started so far
    int last_end_signal = 0; // the signal that ended the last reader stopped, 0 for none
};

class MapReaderClient {
public:
    // `lane` names the reader process ("ui", "background"); `limit` bounds each request from
    // sending it to the answer's last byte.
    MapReaderClient(std::string lane, std::chrono::milliseconds limit);
    ~MapReaderClient();
    MapReaderClient(const MapReaderClient&) = delete;
    MapReaderClient& operator=(const MapReaderClient&) = delete;

    // The member's bytes as the reader `program` reads them; empty when it reports none, or dies,
    // misbehaves or misses the limit (it is then stopped, and the next request starts a fresh
    // one). A running reader of another program is replaced first. Calls take turns.
    std::vector<std::uint8_t> read(const std::string& program, const std::string& map_path,
                                   const std::string& member_name, std::size_t max_size);

    // One request of read_many.
    struct Request {
        std::string map_path;
        std::string member_name;
        std::size_t max_size = 0;
    };
    // The members of `requests`, in order, each as read() gives it, with several requests in
    // flight at once so that the round trips of a long series do not add up. A reader that dies,
    // misbehaves or misses the limit costs the request it was working on; the ones after it,
    // and those whose answers it held back to send together, go to a fresh reader. Calls take
    // turns with read().
    std::vector<std::vector<std::uint8_t>> read_many(const std::string& program,
                                                     const std::vector<Request>& requests);

    // Stops the running reader, if any; the next request starts a fresh one.
    void restart();

    // Answers at once, also while a request of the lane waits.
    MapReaderStatus status();

private:
    enum class Outcome { answered, out_of_line, failed };
    struct Answer {
        Outcome outcome;
        std::vector<std::uint8_t> bytes;
    };

    // Where a read_many stands: requests before next_to_receive are answered or given up, those
    // from there to next_to_send are in flight under their ids.
    struct Series {
        explicit Series(std::size_t size);
        void answered(std::size_t index);
        void give_up(std::size_t index);
        [[nodiscard]] std::size_t request_in_progress(std::uint64_t working_on) const;
        void skip_given_up();

        std::vector<std::uint64_t> ids;
        std::vector<bool> given_up;
        std::size_t next_to_send = 0;
        std::size_t next_to_receive = 0;
    };

    bool start(const std::string& program);
    bool is_idle() const;
    bool send_requests(const std::vector<Request>& requests, std::size_t first, std::size_t end,
                       Series& series);
    Answer receive_answer(std::uint64_t id, std::size_t max_size);
    bool receive_before(std::span<std::byte> out, std::chrono::steady_clock::time_point deadline);
    void stop();

    const std::string lane_;
    const std::chrono::milliseconds limit_;
    std::mutex turn_;
    FileDescriptor socket_;
    // The running (or last) reader's progress page, read once the reader is stopped.
    map_reader::ProgressPage progress_;
    pid_t child_ = -1;
    std::string program_;
    std::uint64_t next_id_ = 1;
    // What the reader sent beyond the answer being taken: answers in flight together arrive
    // together, and one read takes them all instead of a poll and a read for each of their parts.
    std::vector<std::byte> inbox_;
    std::size_t inbox_begin_ = 0;
    std::size_t inbox_end_ = 0;
    // The status is read while a request waits, so it has a lock of its own.
    std::mutex status_mutex_;
    MapReaderStatus status_;
};

} // namespace keldra
