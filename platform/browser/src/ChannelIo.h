#pragma once

// Writing on a process-message channel (one end of a socket pair).

#include <string>

namespace browser_engine {

// Sends the whole frame; false once the channel is closed or fails. A
// closed peer gives false, never SIGPIPE.
bool SendFrame(int fd, const std::string &frame);

} // namespace browser_engine
