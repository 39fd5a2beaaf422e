#include "text/unicode.h"

#include <gtest/gtest.h>

namespace qf::text {
namespace {

TEST(Unicode, LowerCasesAccentsAndScripts) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"CAMÉRA", "caméra"}, {"SYNOLOGY INC.", "synology inc."}, {"ÉQUIPEMENT", "équipement"},
      {"ΣΑΛΑΤΑ", "σαλατα"},  {"ПРИНТЕР", "принтер"},           {"Ǆ", "ǆ"},
      {"İ", "i"},            {"ÀÿŸ", "àÿÿ"},                  {"\xff" "A", "\xff" "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(toLower(c.in), c.out) << c.in;
}

TEST(Unicode, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trimSpace(" \t\r\n x y \v\f"), "x y");
  EXPECT_EQ(trimSpace("\u00a0\u2003\u3000label\u2029\u0085"), "label");
  EXPECT_EQ(trimSpace("   "), "");
  EXPECT_EQ(trimSpace("é"), "é");
  EXPECT_EQ(trimSpace("\xa0x\xa0"), "\xa0x\xa0");  // a lone continuation byte is no space
}

}  // namespace
}  // namespace qf::text
