// The map reader process's side of the conversation: StormLib reads the members the program asks
// for, one request at a time.
#pragma once

namespace keldra {

// Answers the requests that arrive on the socket `fd` until the program closes its end, an answer
// cannot be sent, or the reader has used enough processor time to retire.
void serve_map_requests(int fd);

} // namespace keldra
