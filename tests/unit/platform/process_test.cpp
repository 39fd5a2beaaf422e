// The process runner starts real programs: these tests use the POSIX shell and its tools.
#if !defined(_WIN32)
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/program_runs.h"
#include "support/temp_dir.h"

namespace qf::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using test::runProgram;

TEST(Process, CapturesStandardOutputAndExitCode) {
  auto r = runProgram({"sh", {"-c", "echo out; echo err >&2; exit 3"}, true});
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->exitCode, 3);
  EXPECT_EQ(r->output, "out\n");  // standard error goes to the null device

  auto quiet = runProgram({"sh", {"-c", "echo dropped"}, false});
  ASSERT_TRUE(quiet.ok());
  EXPECT_EQ(quiet->exitCode, 0);
  EXPECT_EQ(quiet->output, "");
}

TEST(Process, StandardInputIsTheNullDevice) {
  auto r = runProgram({"sh", {"-c", "cat; echo end"}, true, 5s});
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->output, "end\n");
}

TEST(Process, MissingProgramIsAnError) {
  auto r = runProgram({"quillfen-no-such-program", {}, false});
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
  auto r = runProgram({"sh", {"-c", "touch " + marker}, false}, cancel);
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(fs::exists(marker));
}

TEST(ProcessConcurrency, CancelFromAnotherThreadKillsAtOnce) {
  test::TempDir dir;
  auto marker = dir.path() + "/started";
  auto cancel = CancelToken::make();
  test::CancelOnceMarked canceller(cancel, marker, 10s);
  auto start = std::chrono::steady_clock::now();
  auto r = runProgram({"sh", {"-c", "touch " + marker + "; exec sleep 60"}, false, 120s}, cancel, 2);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(canceller.markerSeen()) << "the program never ran";
  EXPECT_FALSE(r.ok());
  EXPECT_LT(took, 30s);
}

TEST(Process, LimitKillsTheProgramAndWhatItStarted) {
  // The helper inherits the output pipe; were it left running, the call would wait for it.
  test::TempDir dir;
  auto marker = dir.path() + "/helper-survived";
  auto start = std::chrono::steady_clock::now();
  auto r = runProgram({"sh", {"-c", "(sleep 1; touch " + marker + ") & sleep 60"}, true, 300ms});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.ok());
  EXPECT_LT(took, 30s);
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace qf::platform
#endif
