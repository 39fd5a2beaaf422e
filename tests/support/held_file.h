#pragma once
// Windows only: another program (an antivirus, an indexer, a backup tool) holding a file open for a
// while, sharing read and write but not delete, so it can be neither replaced nor renamed meanwhile.
#if defined(_WIN32)
#include <windows.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/windows/wide.h"

namespace qf::test {

class HeldFile {
 public:
  // Returns once the file is held (or could not be opened: then held() is false).
  HeldFile(const std::string& path, std::chrono::milliseconds hold) {
    std::promise<bool> opened;
    auto isOpen = opened.get_future();
    thread_ = std::thread([path, hold, &opened, this] {
      platform::win::Handle file(::CreateFileW(platform::win::toWide(path).c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
      opened.set_value(bool(file));
      std::this_thread::sleep_for(hold);
      file.reset();
      released_ = std::chrono::steady_clock::now();
    });
    held_ = isOpen.get();
  }
  ~HeldFile() {
    if (thread_.joinable()) thread_.join();
  }
  bool held() const { return held_; }
  // Waits for the release and gives its time.
  std::chrono::steady_clock::time_point release() {
    if (thread_.joinable()) thread_.join();
    return released_;
  }

 private:
  std::thread thread_;
  bool held_ = false;
  std::chrono::steady_clock::time_point released_;
};

}  // namespace qf::test
#endif
