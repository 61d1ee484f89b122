// The map reader process's side of the conversation: StormLib reads the members the program asks
// for, one request at a time.
#pragma once

#include "platform/map_reader_protocol.h"

namespace keldra {

// Answers the requests that arrive on the socket `fd` until the program closes its end, an answer
// cannot be sent, or the reader has used enough processor time to retire. Before each request it
// writes the request's id to `progress`.
void serve_map_requests(int fd, map_reader::ProgressPage& progress);

} // namespace keldra
