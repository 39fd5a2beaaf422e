// The Windows echo path against the loopback address: what the system does with an echo's memory
// while it is pending and once it was answered (see platform/windows/echo_workers.h).
#if defined(_WIN32)
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/ping.h"

namespace qf::platform {
namespace {

namespace asio = boost::asio;

constexpr std::size_t kBlock = 0x20;  // the size of the system's own per-echo record
constexpr unsigned char kFill = 0xA5;
constexpr std::size_t kMaxBlocks = 1 << 20;

// While echoes go out and complete, another thread takes small blocks from the process heap and fills
// them: a completion that writes into a record the system already freed lands in one of them, and a
// record freed twice leaves the heap's own lists broken.
TEST(EchoWindows, EchoesLeaveTheProcessHeapIntact) {
  HANDLE heap = ::GetProcessHeap();
  std::vector<unsigned char*> blocks;
  std::atomic<bool> done{false};
  std::thread taker([&] {
    while (!done && blocks.size() < kMaxBlocks) {
      auto* b = static_cast<unsigned char*>(::HeapAlloc(heap, 0, kBlock));
      std::memset(b, kFill, kBlock);
      blocks.push_back(b);
      if (blocks.size() % 256 == 0) ::Sleep(0);
    }
  });
  int failed = 0;
  for (int round = 0; round < 20; ++round) {
    asio::io_context io;
    for (int i = 0; i < 32; ++i)
      asio::co_spawn(
          io,
          [&]() -> asio::awaitable<void> {
            // Awaited before the if, not in its condition: GCC 12 work-around (core/coroutines.h).
            const auto status = co_await pingOnce(PingMethod::EchoSocket, nullptr, "127.0.0.1");
            if (!status.ok()) ++failed;
          },
          asio::detached);
    io.run();
  }
  done = true;
  taker.join();
  EXPECT_EQ(failed, 0);
  std::size_t damaged = 0;
  for (auto* b : blocks) {
    for (std::size_t i = 0; i < kBlock; ++i)
      if (b[i] != kFill) {
        ++damaged;
        break;
      }
    ::HeapFree(heap, 0, b);
  }
  EXPECT_EQ(damaged, 0u) << "of " << blocks.size() << " blocks";
  EXPECT_TRUE(::HeapValidate(heap, 0, nullptr));
}

}  // namespace
}  // namespace qf::platform
#endif
