#include "vendors/oui_table_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qf::vendors {
namespace {

Result<VendorMap> build(std::string_view csv) {
  OuiTableBuilder b;
  b.feed(csv);
  return b.finish();
}

std::string errorOf(std::string_view csv) {
  auto t = build(csv);
  return t ? "(no error)" : t.error().text;
}

TEST(OuiTableBuilder, FindsTheColumnsByTheirHeaderCells) {
  struct Case {
    std::string header, row;
  } found[] = {
      {"Registry,Assignment,Organization Name,Organization Address", "MA-L,ABCDEF,Acme,addr"},
      {"  ASSIGNMENT\t,\u00a0ORGANIZATION NAME ", "ABCDEF,Acme"},
      {"Organization Name,x,Assignment", "Acme,,ABCDEF"},
      {"Organization Name,Assignment,Assignment", "Acme,000000,ABCDEF"},  // a later cell wins
  };
  for (const auto& c : found) {
    auto t = build(c.header + "\n" + c.row + "\n");
    ASSERT_TRUE(t) << c.header << ": " << t.error().text;
    EXPECT_EQ(*t, (VendorMap{{"ABCDEF", "Acme"}})) << c.header;
  }
  for (std::string header : {"Assignment,Name", "Organization Name",
                             "\xEF\xBB\xBF"
                             "Assignment,Organization Name",
                             "Registry,Organization Name,Organization Address"})
    EXPECT_EQ(errorOf(header + "\r\nABCDEF,Acme\r\n"), kUnexpectedFormat) << header;
}

TEST(OuiTableBuilder, HeaderThatCannotBeReadIsTheReadersError) {
  EXPECT_EQ(errorOf(""), "EOF");
  EXPECT_EQ(errorOf("\r\n\n"), "EOF");
  EXPECT_EQ(errorOf("Assignment,Organization \"Name\"\nABCDEF,Acme\n"),
            "CSV ligne 1: guillemet dans un champ sans guillemets");
}

TEST(OuiTableBuilder, CleansKeysAndNames) {
  auto t = build(
      "Assignment,Organization Name\n"
      "00-1a-2b,Dashes\n"
      "00:1A:3C, Colons \n"
      "\u00a0 001a4dEEFF ,Long key\n"
      "00-1A-5,Too short\n"
      "001A6E\n"
      "001A7F,\n"
      "001A8A,First\n"
      "001A8A,\"Later, Inc \"\"X\"\"\"\n"
      "001A9B,Bad\"quote\n"
      "001AAC,After the bad one\n");
  ASSERT_TRUE(t) << t.error().text;
  EXPECT_EQ(*t, (VendorMap{{"001A2B", "Dashes"},
                           {"001A3C", "Colons"},
                           {"001A4D", "Long key"},
                           {"001A7F", ""},
                           {"001A8A", "Later, Inc \"X\""},
                           {"001AAC", "After the bad one"}}));
}

// The finer lists share the form; their keys are the first 7 (MA-M) or 9 (MA-S, IAB) characters, and
// they join the entries the table already holds.
TEST(OuiTableBuilder, KeysAsLongAsTheListsAssignments) {
  const std::string csv =
      "Registry,Assignment,Organization Name,Organization Address\n"
      "MA-M,208593b,Medium,addr\n"
      "MA-S,70-B3-D5-F2-F,Small,addr\n"
      "MA-S,70B3D5F2F0A,Longer,addr\n"
      "MA-M,AABBCC,Too short for 7,addr\n"
      "IAB,0050C27D,Too short for 9,addr\n";
  struct Case {
    std::size_t digits;
    VendorMap expected;
  } cases[] = {
      {6,
       {{"208593", "Medium"},
        {"70B3D5", "Longer"},
        {"AABBCC", "Too short for 7"},
        {"0050C2", "Too short for 9"},
        {"FFFFFF", "Kept"}}},
      {7, {{"208593B", "Medium"}, {"70B3D5F", "Longer"}, {"0050C27", "Too short for 9"}, {"FFFFFF", "Kept"}}},
      {9, {{"70B3D5F2F", "Longer"}, {"FFFFFF", "Kept"}}},
  };
  for (const auto& c : cases) {
    OuiTableBuilder b(c.digits, VendorMap{{"FFFFFF", "Kept"}});
    b.feed(csv);
    auto t = b.finish();
    ASSERT_TRUE(t) << t.error().text;
    EXPECT_EQ(*t, c.expected) << c.digits << " digits";
  }
}

TEST(OuiTableBuilder, OpenQuoteTakesTheRestOfTheInput) {
  auto t = build("Assignment,Organization Name\nAAAAAA,A\nBBBBBB,\"open\nCCCCCC,C\n");
  ASSERT_TRUE(t) << t.error().text;
  EXPECT_EQ(*t, (VendorMap{{"AAAAAA", "A"}}));
}

std::string ieeeData(const std::string& file) {
  std::ifstream f("/usr/share/ieee-data/" + file, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The registry's lists that Debian's ieee-data installs (version 20220827), read in network-sized
// pieces, one after the other into one table.
TEST(OuiTableBuilder, ImportsTheRealRegistryLists) {
  struct List {
    std::string file;
    std::size_t digits, entries;
  } lists[] = {
      {"oui.csv", 6, 32527},   // 32530 rows, three prefixes listed twice
      {"mam.csv", 7, 4390},    // 4412 rows, some blocks listed twice
      {"oui36.csv", 9, 5029},  // 5050 rows, likewise
      {"iab.csv", 9, 4575},
  };
  VendorMap table;
  for (const auto& list : lists) {
    std::string csv = ieeeData(list.file);
    ASSERT_FALSE(csv.empty()) << list.file << ": the ieee-data package is missing (scripts/install-deps.sh)";
    std::size_t before = table.size();
    OuiTableBuilder b(list.digits, std::move(table));
    for (size_t at = 0; at < csv.size(); at += 16384) b.feed(std::string_view(csv).substr(at, 16384));
    auto t = b.finish();
    ASSERT_TRUE(t) << list.file << ": " << t.error().text;
    table = std::move(*t);
    EXPECT_EQ(table.size() - before, list.entries) << list.file;
  }
  EXPECT_EQ(table.at("F4BD9E"), "Cisco Systems, Inc");
  EXPECT_EQ(table.at("001EFC"), "JSC \"MASSA-K\"");
  EXPECT_EQ(table.at("001ECB"), "\"RPC \"Energoautomatika\" Ltd");
  EXPECT_EQ(table.at("002272"), "American Micro-Fuel Device Corp.");
  struct Case {
    std::string mac, maker;
  } cases[] = {
      {"20:85:93:B0:12:34", "IOG Products LLC"},    // MA-M
      {"70:B3:D5:F2:F5:67", "TELEPLATFORMS"},       // MA-S
      {"00:50:C2:7D:58:9A", "DEUTA-WERKE GmbH"},    // IAB
      {"40:D8:55:11:C0:01", "DEUTA-WERKE GmbH"},    // IAB, in the IEEE's second IAB prefix
      {"F4:BD:9E:00:00:01", "Cisco Systems, Inc"},  // MA-L
  };
  for (const auto& c : cases) EXPECT_EQ(vendorFor(table, c.mac), c.maker) << c.mac;
  // Every prefix that the first list names after the IEEE but one holds some finer block.
  std::size_t parents = 0, withBlocks = 0;
  for (const auto& [key, name] : table) {
    if (key.size() != 6 || name != "IEEE Registration Authority") continue;
    ++parents;
    for (const auto& [block, blockName] : table)
      if (block.size() > 6 && block.compare(0, 6, key) == 0) {
        ++withBlocks;
        break;
      }
  }
  EXPECT_EQ(parents, 288u);
  EXPECT_EQ(withBlocks, 287u);
}

}  // namespace
}  // namespace qf::vendors
