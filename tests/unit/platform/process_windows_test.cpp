// The Windows process runner against qf_child (tests/windows/child_tool.cpp), built beside this test
// program; the test program puts its own folder first on the search path.
#if defined(_WIN32)
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.h"
#include "support/program_runs.h"
#include "support/temp_dir.h"

namespace qf::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ownFolder() {
  wchar_t self[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(std::wstring(self, n)).parent_path().string();
}

class WindowsProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::wstring path(32767, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), DWORD(path.size())));
    ::SetEnvironmentVariableW(L"PATH", (fs::path(ownFolder()).wstring() + L";" + path).c_str());
  }

  static Result<ProcessOutcome> run(ProgramCall call, CancelPtr cancel = nullptr, int threads = 1) {
    return test::runProgram(std::move(call), std::move(cancel), threads);
  }
};

TEST_F(WindowsProcess, CapturesStandardOutputAndExitCode) {
  auto r = run({"qf_child", {"exit", "3"}, true});
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->exitCode, 3);
  EXPECT_EQ(r->output, "out\n");  // standard error goes to the null device

  auto quiet = run({"qf_child", {"exit", "0"}, false});
  ASSERT_TRUE(quiet.ok()) << quiet.error().text;
  EXPECT_EQ(quiet->exitCode, 0);
  EXPECT_EQ(quiet->output, "");
}

TEST_F(WindowsProcess, ArgumentsArriveExactlyAsGiven) {
  std::vector<std::string> args = {"args",
                                   "a b",
                                   "",
                                   "x\"y",
                                   "c:\\dir\\",
                                   "c:\\my dir\\",
                                   "a\\\"b",
                                   "-n 1 127.0.0.1",
                                   "\" & echo injected",
                                   "caf\xc3\xa9"};
  auto r = run({"qf_child", args, true});
  ASSERT_TRUE(r.ok()) << r.error().text;
  std::string expected;
  for (std::size_t i = 1; i < args.size(); ++i) expected += args[i] + "\n";
  EXPECT_EQ(r->output, expected);
}

TEST_F(WindowsProcess, StandardInputIsTheNullDevice) {
  auto r = run({"qf_child", {"stdin"}, true, 5s});
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->output, "read 0\n");
}

TEST_F(WindowsProcess, MissingProgramIsAnError) {
  auto r = run({"quillfen-no-such-program", {}, false});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().text.find("not found"), std::string::npos);
}

TEST_F(WindowsProcess, SearchPathIsAbsoluteFoldersAndProgramsOnly) {
  test::TempDir dir;
  for (const char* name : {"qf-tool.exe", "qf-batch.bat", "qf-batch.cmd"})
    std::ofstream(dir.path() + "\\" + name);
  fs::create_directory(dir.path() + "\\qf-folder.exe");
  auto cwd = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_EQ(findOnPath("qf-tool", ";.;relative;" + dir.path() + "\\missing"), std::nullopt);
  EXPECT_EQ(findOnPath(".\\qf-tool", "C:\\windows;" + dir.path()), std::nullopt);
  EXPECT_EQ(findOnPath("sub/qf-tool", dir.path()), std::nullopt);
  EXPECT_EQ(findOnPath("C:qf-tool", dir.path()), std::nullopt);
  fs::current_path(cwd);
  EXPECT_EQ(findOnPath("qf-tool", "C:\\nonexistent;\"" + dir.path() + "\""), dir.path() + "\\qf-tool.exe");
  EXPECT_EQ(findOnPath("qf-tool.exe", dir.path()), dir.path() + "\\qf-tool.exe");
  EXPECT_EQ(findOnPath("qf-batch", dir.path()), std::nullopt);  // cmd.exe would read its arguments
  EXPECT_EQ(findOnPath("qf-folder", dir.path()), std::nullopt);
}

TEST_F(WindowsProcess, AlreadyCancelledNeverStarts) {
  test::TempDir dir;
  auto marker = dir.path() + "\\started";
  auto cancel = CancelToken::make();
  cancel->cancel();
  auto r = run({"qf_child", {"late", marker}, false}, cancel);
  EXPECT_FALSE(r.ok());
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(WindowsProcess, CancelFromAnotherThreadKillsAtOnce) {
  test::TempDir dir;
  auto marker = dir.path() + "\\started";
  auto cancel = CancelToken::make();
  // Wine may take seconds to start a program on a loaded machine.
  test::CancelOnceMarked canceller(cancel, marker, 20s);
  auto start = std::chrono::steady_clock::now();
  auto r = run({"qf_child", {"mark", marker}, true, 120s}, cancel, 2);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(canceller.markerSeen()) << "the program never ran";
  EXPECT_FALSE(r.ok());
  EXPECT_LT(took, 40s);  // the program holds on for a minute unless it is killed
}

TEST_F(WindowsProcess, LimitKillsTheProgramAndWhatItStarted) {
  // The helper inherits nothing; only the job ties it to the program.
  test::TempDir dir;
  auto marker = dir.path() + "\\helper-survived";
  auto start = std::chrono::steady_clock::now();
  auto r = run({"qf_child", {"spawn", marker}, true, 300ms});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.ok());
  EXPECT_LT(took, 30s);
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace qf::platform
#endif
