#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/temporary_names.h"
#include "support/held_file.h"
#include "support/temp_dir.h"

namespace qf::platform {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back; nullptr unsets.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }

 private:
  void set(const char* value) {
#if defined(_WIN32)
    // The system's copy is what the platform layer reads; the C runtime's is what getenv reads.
    ::SetEnvironmentVariableA(name_, value);
    _putenv_s(name_, value ? value : "");
#else
    if (value)
      ::setenv(name_, value, 1);
    else
      ::unsetenv(name_);
#endif
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Files, WriteReplacesWholeFileAndLeavesNoTemporary) {
  test::TempDir dir;
  auto path = joinPath(dir.path(), "data.json");
  ASSERT_TRUE(writeFileAtomic(path, std::string(100000, 'a')).ok());
  const std::string_view bytes("short\r\n\0tail", 12);
  ASSERT_TRUE(writeFileAtomic(path, bytes).ok());  // bytes as given, no text-mode translation
  auto text = readFile(path);
  ASSERT_TRUE(text) << text.error().text;
  EXPECT_EQ(*text, bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Files, FailuresAreErrorsNamingThePath) {
  test::TempDir dir;
  auto missing = joinPath(dir.path(), "missing");
  auto read = readFile(missing);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().text.find(missing), std::string::npos) << read.error().text;
  EXPECT_FALSE(fileExists(missing));
  // A folder where the file should be: the rename fails and the temporary is cleaned up.
  fs::create_directory(missing);
  EXPECT_FALSE(writeFileAtomic(missing, "x").ok());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Someone who can write the data folder plants something under the next temporary names: the save
// passes over each of them, writes nothing through them, and lands in the file itself.
TEST(Files, AWriteNeverGoesThroughAPlantedTemporaryName) {
  enum class Plant { File, HardLink, SymbolicLink, DanglingLink };
  const Plant plants[] = {
    Plant::File,
    Plant::HardLink,
#if !defined(_WIN32)  // links to files need a privilege on Windows
    Plant::SymbolicLink,
    Plant::DanglingLink
#endif
  };
  for (Plant plant : plants) {
    SCOPED_TRACE(int(plant));
    test::TempDir dir, elsewhere;
    auto path = joinPath(dir.path(), "devices.json");
    auto victim = joinPath(elsewhere.path(), "victim.txt");
    auto notThere = joinPath(elsewhere.path(), "not-there.txt");
    ASSERT_TRUE(writeFileAtomic(victim, "the user's own file").ok());
#if defined(_WIN32)
    unsigned long self = ::GetCurrentProcessId();
#else
    unsigned long self = static_cast<unsigned long>(::getpid());
#endif
    unsigned next = nextTemporaryNumber() + 1;
    std::vector<std::string> planted;
    for (unsigned n = next; n < next + 5; ++n) {
      auto name = temporaryNameFor(path, self, n);
      planted.push_back(name);
      if (plant == Plant::File) std::ofstream(name) << "planted";
      if (plant == Plant::HardLink) fs::create_hard_link(victim, name);
      if (plant == Plant::SymbolicLink) fs::create_symlink(victim, name);
      if (plant == Plant::DanglingLink) fs::create_symlink(notThere, name);
    }
    auto content = [](const std::string& p) {
      auto text = readFile(p);
      return text ? *text : "<no file>";
    };
    ASSERT_TRUE(writeFileAtomic(path, "registry").ok());
    EXPECT_EQ(content(victim), "the user's own file");
    EXPECT_FALSE(fs::exists(notThere));
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(content(path), "registry");
    if (plant == Plant::File)
      for (const auto& name : planted) EXPECT_EQ(content(name), "planted");
  }
}

TEST(Files, MakeDirsCreatesParentsAndRefusesAFile) {
  test::TempDir dir;
  auto deep = joinPath(joinPath(joinPath(dir.path(), "a"), "b"), "c");
  ASSERT_TRUE(makeDirs(deep).ok());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(makeDirs(deep).ok());  // an existing folder is fine
  auto file = joinPath(dir.path(), "file");
  std::ofstream(file) << "x";
  EXPECT_FALSE(makeDirs(file).ok());
  EXPECT_FALSE(makeDirs(joinPath(file, "below")).ok());
}

#if defined(_WIN32)
TEST(Files, ConfigFolderIsAppData) {
  {
    ScopedEnv env("AppData", "C:\\Users\\x\\AppData\\Roaming");
    auto dir = userConfigDir();
    ASSERT_TRUE(dir) << dir.error().text;
    EXPECT_EQ(*dir, "C:\\Users\\x\\AppData\\Roaming");
  }
  for (const char* value : {"", static_cast<const char*>(nullptr)}) {
    ScopedEnv env("AppData", value);
    auto dir = userConfigDir();
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().text, "%AppData% is not defined");
  }
  EXPECT_EQ(joinPath("C:\\x", "y"), "C:\\x\\y");
  EXPECT_EQ(joinPath("C:\\x\\", "y"), "C:\\x\\y");
  EXPECT_EQ(joinPath("C:/x/", "y"), "C:/x/y");
}

// An antivirus or an indexer opens the file for a moment, sharing read and write but not delete.
TEST(Files, AReplaceWaitsOutAShortHoldByAnotherProgram) {
  test::TempDir dir;
  auto path = joinPath(dir.path(), "devices.json");
  auto other = joinPath(dir.path(), "other.json");
  ASSERT_TRUE(writeFileAtomic(path, "old").ok());
  ASSERT_TRUE(writeFileAtomic(other, "other").ok());
  test::HeldFile holder(path, std::chrono::milliseconds(300));
  ASSERT_TRUE(holder.held());
  // The fault is real: a plain replace fails while the file is held.
  EXPECT_FALSE(
      ::MoveFileExW(win::toWide(other).c_str(), win::toWide(path).c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(::GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(writeFileAtomic(path, "new").ok());
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(*readFile(path), "new");
  EXPECT_GE(took, std::chrono::milliseconds(200));  // it did meet the hold
  // The same for moving the file aside.
  test::HeldFile again(path, std::chrono::milliseconds(300));
  EXPECT_TRUE(renameNoReplace(path, joinPath(dir.path(), "devices.json.unreadable-1")).ok());
}

// A devices.json marked read-only (by hand, by a sync tool) is replaced on every platform, and at once:
// the first save after the mark lands.
TEST(Files, AFileMarkedReadOnlyIsReplaced) {
  test::TempDir dir;
  auto path = joinPath(dir.path(), "devices.json");
  ASSERT_TRUE(writeFileAtomic(path, "old").ok());
#if defined(_WIN32)
  ASSERT_TRUE(::SetFileAttributesW(win::toWide(path).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::GetFileAttributesW(win::toWide(path).c_str()) & FILE_ATTRIBUTE_READONLY);
#else
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
#endif
  auto folderBefore = fs::status(dir.path()).permissions();
  auto st = writeFileAtomic(path, "new");
  ASSERT_TRUE(st.ok()) << st.error().text;
  EXPECT_EQ(*readFile(path), "new");
  EXPECT_EQ(fs::status(dir.path()).permissions(), folderBefore);
  EXPECT_TRUE(writeFileAtomic(path, "newer").ok());  // and again
  EXPECT_EQ(*readFile(path), "newer");
}

TEST(Files, NonAsciiPathsRoundTrip) {
  test::TempDir dir;
  auto folder = joinPath(dir.path(), "R\xc3\xa9seau \xe6\x97\xa5\xe6\x9c\xac");
  ASSERT_TRUE(makeDirs(folder).ok());
  auto path = joinPath(folder, "devices.json");
  ASSERT_TRUE(writeFileAtomic(path, "{}").ok());
  EXPECT_TRUE(fileExists(path));
  EXPECT_EQ(*readFile(path), "{}");
  EXPECT_TRUE(fs::exists(fs::u8path(path)));
}
#else
TEST(Files, ConfigFolderFollowsTheBaseDirectoryConvention) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/etc/xdg-user");
    EXPECT_EQ(*userConfigDir(), "/etc/xdg-user");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/dir");  // ignored: would move with the working directory
    EXPECT_EQ(*userConfigDir(), "/home/someone/.config");
  }
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv noHome("HOME", nullptr);
  EXPECT_FALSE(userConfigDir());
}
#endif

}  // namespace
}  // namespace qf::platform
