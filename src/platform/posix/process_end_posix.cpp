#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "platform/process_end.h"

namespace qf::platform {

namespace {

// The status a caller (systemd, a shell) sees is that of a process killed by the signal, as before.
[[noreturn]] void endBy(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);  // the signal is blocked in this thread: not reached otherwise
}

}  // namespace

void watchProcessEnd(boost::asio::io_context& io, std::function<void()> lastWord) {
  auto signals = std::make_shared<boost::asio::signal_set>(io, SIGTERM, SIGINT, SIGHUP);
  signals->async_wait(
      [signals, lastWord = std::move(lastWord)](const boost::system::error_code& ec, int sig) {
        if (ec) return;
        // A second request while the last word is said (a save stuck on a slow disk) ends the process at
        // once.
        signals->async_wait([](const boost::system::error_code& ec, int again) {
          if (!ec) endBy(again);
        });
        lastWord();
        endBy(sig);
      });
}

}  // namespace qf::platform
