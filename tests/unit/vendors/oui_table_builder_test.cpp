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

TEST(OuiTableBuilder, OpenQuoteTakesTheRestOfTheInput) {
  auto t = build("Assignment,Organization Name\nAAAAAA,A\nBBBBBB,\"open\nCCCCCC,C\n");
  ASSERT_TRUE(t) << t.error().text;
  EXPECT_EQ(*t, (VendorMap{{"AAAAAA", "A"}}));
}

// The registry file that Debian's ieee-data installs (version 20220827), read in network-sized pieces.
TEST(OuiTableBuilder, ImportsTheRealRegistryFile) {
  std::ifstream f("/usr/share/ieee-data/oui.csv", std::ios::binary);
  ASSERT_TRUE(f) << "the ieee-data package is missing (scripts/install-deps.sh installs it)";
  std::stringstream ss;
  ss << f.rdbuf();
  std::string csv = ss.str();
  OuiTableBuilder b;
  for (size_t at = 0; at < csv.size(); at += 16384) b.feed(std::string_view(csv).substr(at, 16384));
  auto t = b.finish();
  ASSERT_TRUE(t) << t.error().text;
  EXPECT_EQ(t->size(), 32527u);  // 32530 rows, three prefixes listed twice
  EXPECT_EQ(t->at("F4BD9E"), "Cisco Systems, Inc");
  EXPECT_EQ(t->at("001EFC"), "JSC \"MASSA-K\"");
  EXPECT_EQ(t->at("001ECB"), "\"RPC \"Energoautomatika\" Ltd");
  EXPECT_EQ(t->at("002272"), "American Micro-Fuel Device Corp.");
}

}  // namespace
}  // namespace qf::vendors
