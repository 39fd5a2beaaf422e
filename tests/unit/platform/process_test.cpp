// The process runner starts real programs: these tests use the POSIX shell and its tools.
#if !defined(_WIN32)
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/run_await.h"
#include "support/test_server.h"

namespace qf::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

Result<ProcessOutcome> run(ProgramCall call, CancelPtr cancel = nullptr) {
  return test::runAwait(runProcess(std::move(call), std::move(cancel)));
}

TEST(Process, CapturesStandardOutputAndExitCode) {
  auto r = run({"sh", {"-c", "echo out; echo err >&2; exit 3"}, true});
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->exitCode, 3);
  EXPECT_EQ(r->output, "out\n");  // standard error goes to the null device

  auto quiet = run({"sh", {"-c", "echo dropped"}, false});
  ASSERT_TRUE(quiet.ok());
  EXPECT_EQ(quiet->exitCode, 0);
  EXPECT_EQ(quiet->output, "");
}

TEST(Process, StandardInputIsTheNullDevice) {
  auto r = run({"sh", {"-c", "cat; echo end"}, true, 5s});
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->output, "end\n");
}

TEST(Process, MissingProgramIsAnError) {
  auto r = run({"quillfen-no-such-program", {}, false});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().text.find("not found"), std::string::npos);
}

TEST(Process, SearchPathNeverMeansTheWorkingDirectory) {
  test::TempDir dir;
  auto prog = dir.path() + "/qf-tool";
  std::ofstream(prog) << "#!/bin/sh\nexit 0\n";
  fs::permissions(prog, fs::perms::owner_all);
  auto cwd = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_EQ(findOnPath("qf-tool", ":.:relative:" + dir.path() + "/missing"), std::nullopt);
  EXPECT_EQ(findOnPath("./qf-tool", "/usr/bin:" + dir.path()), std::nullopt);
  fs::current_path(cwd);
  EXPECT_EQ(findOnPath("qf-tool", "/nonexistent:" + dir.path()), prog);
}

TEST(Process, AlreadyCancelledNeverStarts) {
  test::TempDir dir;
  auto marker = dir.path() + "/started";
  auto cancel = CancelToken::make();
  cancel->cancel();
  auto r = run({"sh", {"-c", "touch " + marker}, false}, cancel);
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(fs::exists(marker));
}

TEST(ProcessConcurrency, CancelFromAnotherThreadKillsAtOnce) {
  test::TempDir dir;
  auto marker = dir.path() + "/started";
  auto cancel = CancelToken::make();
  // Cancelled once the program runs, so that the cancellation kills it rather than prevents it.
  std::thread canceller([cancel, marker] {
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !fs::exists(marker) && std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(1ms);
    cancel->cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto r = test::runAwait(
      runProcess({"sh", {"-c", "touch " + marker + "; exec sleep 60"}, false, 120s}, cancel), 2);
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  EXPECT_FALSE(r.ok());
  EXPECT_LT(took, 30s);
}

TEST(Process, LimitKillsTheProgramAndWhatItStarted) {
  // The helper inherits the output pipe; were it left running, the call would wait for it.
  test::TempDir dir;
  auto marker = dir.path() + "/helper-survived";
  auto start = std::chrono::steady_clock::now();
  auto r = run({"sh", {"-c", "(sleep 1; touch " + marker + ") & sleep 60"}, true, 300ms});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.ok());
  EXPECT_LT(took, 30s);
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace qf::platform
#endif
