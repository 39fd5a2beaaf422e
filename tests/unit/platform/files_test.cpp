#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "support/test_server.h"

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
  ASSERT_FALSE(writeFileAtomic(path, std::string(100000, 'a')));
  const std::string_view bytes("short\r\n\0tail", 12);
  ASSERT_FALSE(writeFileAtomic(path, bytes));  // bytes as given, no text-mode translation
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
  EXPECT_TRUE(writeFileAtomic(missing, "x"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Files, MakeDirsCreatesParentsAndRefusesAFile) {
  test::TempDir dir;
  auto deep = joinPath(joinPath(joinPath(dir.path(), "a"), "b"), "c");
  ASSERT_FALSE(makeDirs(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_FALSE(makeDirs(deep));  // an existing folder is fine
  auto file = joinPath(dir.path(), "file");
  std::ofstream(file) << "x";
  EXPECT_TRUE(makeDirs(file));
  EXPECT_TRUE(makeDirs(joinPath(file, "below")));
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

TEST(Files, NonAsciiPathsRoundTrip) {
  test::TempDir dir;
  auto folder = joinPath(dir.path(), "R\xc3\xa9seau \xe6\x97\xa5\xe6\x9c\xac");
  ASSERT_FALSE(makeDirs(folder));
  auto path = joinPath(folder, "devices.json");
  ASSERT_FALSE(writeFileAtomic(path, "{}"));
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
