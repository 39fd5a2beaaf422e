#include "core/snapshot_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path) {
  auto text = platform::readFile(path);
  return text ? *text : "<unreadable>";
}

TEST(SnapshotWriter, AnOlderSnapshotNeverReplacesANewerOne) {
  test::TempDir dir;
  auto path = platform::joinPath(dir.path(), "data.json");
  SnapshotWriter writer(platform::writeFileAtomic);
  auto first = writer.nextGeneration(), second = writer.nextGeneration();
  EXPECT_TRUE(writer.write(path, second, "2").ok());
  EXPECT_TRUE(writer.write(path, first, "1").ok());  // late, so dropped; not a failure
  EXPECT_EQ(contentOf(path), "2");
  EXPECT_TRUE(writer.write(path, writer.nextGeneration(), "3").ok());
  EXPECT_EQ(contentOf(path), "3");
}

TEST(SnapshotWriter, AFailedWriteDoesNotCountAsWritten) {
  test::TempDir dir;
  auto path = platform::joinPath(dir.path(), "data.json");
  SnapshotWriter writer(platform::writeFileAtomic);
  auto older = writer.nextGeneration(), newer = writer.nextGeneration();
  fs::create_directory(path);  // a folder in the file's place: the rename fails, as root too
  EXPECT_FALSE(writer.write(path, newer, "new").ok());
  fs::remove(path);
  // The newer snapshot never reached the file, so the older one is still the newest on disk.
  EXPECT_TRUE(writer.write(path, older, "old").ok());
  EXPECT_EQ(contentOf(path), "old");
}

// Whether the file lacks a snapshot that failed, whatever order the saves end in.
TEST(SnapshotWriter, BehindUntilASnapshotNewerThanTheFailedOneLands) {
  test::TempDir dir;
  auto path = platform::joinPath(dir.path(), "data.json");
  auto blocked = platform::joinPath(dir.path(), "blocked");
  fs::create_directory(blocked);  // writing here fails
  SnapshotWriter writer(platform::writeFileAtomic);
  EXPECT_FALSE(writer.behind());

  auto older = writer.nextGeneration(), newer = writer.nextGeneration();
  EXPECT_FALSE(writer.write(blocked, newer, "new").ok());
  EXPECT_TRUE(writer.behind());
  EXPECT_TRUE(writer.write(path, older, "old").ok());  // lands, but holds less than the failed one
  EXPECT_TRUE(writer.behind());
  EXPECT_TRUE(writer.write(path, writer.nextGeneration(), "newest").ok());
  EXPECT_FALSE(writer.behind());

  writer.failedBeforeWriting(path,
                             Error{"no memory"});  // no snapshot taken: what is in memory now is missing
  EXPECT_TRUE(writer.behind());
  EXPECT_TRUE(writer.write(path, writer.nextGeneration(), "after").ok());
  EXPECT_FALSE(writer.behind());
}

// The log hears of a stretch of failures once, with the first reason, and once more when a save lands.
TEST(SnapshotWriter, ReportsFallingBehindAndCatchingUpOnceEach) {
  std::vector<std::string> reports;
  bool fail = false;
  SnapshotWriter writer(
      [&](const std::string&, std::string_view) { return fail ? Status(Error{"disk full"}) : ok(); },
      [&](const std::string& path, const Status& outcome) {
        reports.push_back(path + ": " + (outcome.ok() ? "ok" : outcome.error().text));
      });
  auto save = [&](bool failing) {
    fail = failing;
    (void)writer.write("f", writer.nextGeneration(), "x");
  };
  save(false);
  EXPECT_TRUE(reports.empty());  // saves that land while nothing is behind say nothing
  save(true);
  save(true);
  writer.failedBeforeWriting("f", Error{"no memory"});
  save(true);
  EXPECT_EQ(reports, (std::vector<std::string>{"f: disk full"}));
  auto late = writer.nextGeneration();
  save(false);
  (void)writer.write("f", late, "older");  // dropped as older: not a second landing
  save(false);
  EXPECT_EQ(reports, (std::vector<std::string>{"f: disk full", "f: ok"}));
  writer.failedBeforeWriting("f", Error{"no memory"});
  save(false);
  EXPECT_EQ(reports, (std::vector<std::string>{"f: disk full", "f: ok", "f: no memory", "f: ok"}));
}

}  // namespace
}  // namespace qf
