#include "support/program_runs.h"

#include <filesystem>

#include "support/run_await.h"

namespace qf::test {

Result<platform::ProcessOutcome> runProgram(platform::ProgramCall call, CancelPtr cancel, int threads) {
  return runAwait(platform::runProcess(std::move(call), std::move(cancel)), threads);
}

CancelOnceMarked::CancelOnceMarked(CancelPtr cancel, std::string marker, std::chrono::milliseconds limit)
    : thread_([this, cancel = std::move(cancel), marker = std::move(marker), limit] {
        for (auto deadline = std::chrono::steady_clock::now() + limit;
             !(seen_ = std::filesystem::exists(marker)) && std::chrono::steady_clock::now() < deadline;)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancel->cancel();
      }) {}

CancelOnceMarked::~CancelOnceMarked() {
  if (thread_.joinable()) thread_.join();
}

bool CancelOnceMarked::markerSeen() {
  if (thread_.joinable()) thread_.join();
  return seen_;
}

}  // namespace qf::test
