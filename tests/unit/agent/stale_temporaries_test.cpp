// A process killed in the middle of a save leaves its temporary file behind; the next start removes
// those of the agent's own naming and nothing else.
#include <filesystem>

#include "registry_fixture.h"

namespace qf::test {
namespace {

namespace fs = std::filesystem;

TEST(StaleTemporaries, RemovedAtStartAndNothingElse) {
  const std::string gone[] = {
      "devices.json.tmp-123-0",
      "devices.json.tmp-1-4294967295",
      "vendors.json.tmp-4567-12",
      "devices.json.corrupt.tmp-99-3",
  };
  const std::string kept[] = {
      "devices.json.tmp-",      "devices.json.tmp-12",
      "devices.json.tmp-12-",   "devices.json.tmp--1",
      "devices.json.tmp-a-1",   "devices.json.tmp-1-2.bak",
      "devices.json.tmp-1-2-3", "devices.json.tmp-+1-2",
      "xdevices.json.tmp-1-2",  "other.json.tmp-1-2",
      "devices.json.bak",       "devices.json.tmp 1-2",
      "vendors.json.tmp-1-2~",  "notes.txt",
  };
  TempDir dir;
  for (const auto& name : gone) writeText(platform::joinPath(dir.path(), name), "{");
  for (const auto& name : kept) writeText(platform::joinPath(dir.path(), name), "{");
  // A folder of the same form is not the agent's: only files are removed.
  fs::create_directory(platform::joinPath(dir.path(), "vendors.json.tmp-7-7"));

  agentIn(dir.path());

  for (const auto& name : gone) EXPECT_FALSE(fs::exists(platform::joinPath(dir.path(), name))) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(platform::joinPath(dir.path(), name))) << name;
  EXPECT_TRUE(fs::is_directory(platform::joinPath(dir.path(), "vendors.json.tmp-7-7")));
}

}  // namespace
}  // namespace qf::test
