#pragma once
// The end of the process that the system or the user asks for: Linux, SIGTERM (systemd's stop at
// logout), SIGINT and SIGHUP; Windows, the end of the session (logoff, shutdown) and the supervisor's
// stop. Each gets a last word before the process ends.
#include <boost/asio/io_context.hpp>
#include <functional>

namespace qf::platform {

// Calls `lastWord` when such an end is asked for (it may run on an I/O thread of `io` or a thread of
// its own), then lets the process end as that end would have ended it: killed by the signal, ended
// by the session, or ended as the supervisor's job would have ended it. `lastWord` must be safe to
// call more than once and from two threads at a time.
void watchProcessEnd(boost::asio::io_context& io, std::function<void()> lastWord);

}  // namespace qf::platform
