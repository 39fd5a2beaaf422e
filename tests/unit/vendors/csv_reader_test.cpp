#include "vendors/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::csv {
namespace {

// Renders what the reader reports: each record as [field|field], each malformed record as "!".
class Collector : public Sink {
 public:
  std::string out;
  std::vector<std::string> errors;
  int stopAfter = -1;  // events before the sink stops the reading; -1 never

  void field(size_t index, std::string_view text) override {
    EXPECT_EQ(index, fields_.size());
    fields_.emplace_back(text);
  }
  bool record(size_t fields) override {
    EXPECT_EQ(fields, fields_.size());
    out += "[";
    for (size_t i = 0; i < fields_.size(); ++i) out += (i ? "|" : "") + fields_[i];
    out += "]";
    fields_.clear();
    return next();
  }
  bool malformed(std::string_view error) override {
    fields_.clear();
    out += "!";
    errors.emplace_back(error);
    return next();
  }

 private:
  bool next() { return stopAfter < 0 || --stopAfter > 0; }
  std::vector<std::string> fields_;  // of the record being read
};

std::string readPieces(const std::vector<std::string_view>& pieces) {
  Collector c;
  Reader r(c);
  for (auto p : pieces) r.feed(p);
  r.finish();
  return c.out;
}

struct Case {
  std::string in, out;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // Records, separators and line ends.
      {"a,b,c\nd\n", "[a|b|c][d]"},
      {"a,b\r\nc,d\r\n", "[a|b][c|d]"},
      {"a,b", "[a|b]"},
      {"a,b\r", "[a|b]"},
      {"x\r\r\n", "[x\r]"},
      {"a\rb\n", "[a\rb]"},
      {"\n\r\n\na\n\n\r\n", "[a]"},
      {"\r", ""},
      {"", ""},
      {" a , b \n", "[ a | b ]"},
      {"a,,\n,", "[a||][|]"},
      {"\xEF\xBB\xBFh,i\n", "[\xEF\xBB\xBFh|i]"},
      // Quoted fields.
      {"\"x,y\",\"q\"\"q\"\n", "[x,y|q\"q]"},
      {"\"\"\n\"\"\"\"\n", "[][\"]"},
      {"\"multi\r\nline\n\n\",2\n3\n", "[multi\nline\n\n|2][3]"},
      {"\"a\"", "[a]"},
      {"\"a\"\r", "[a]"},
      {"\"a\r\nb\"\r", "[a\nb]"},
      {"\"a\rb\r\"\n", "[a\rb\r]"},
      {"a,\"b\"\n", "[a|b]"},
      // Strict quotes: the faulty line is skipped and reading goes on after it.
      {"a\"b,c\nd\n", "![d]"},
      {"a,b\"\nd\n", "![d]"},
      {" \"a\",b\nd\n", "![d]"},
      {"\"a\"b,c\nd\n", "![d]"},
      {"\"a\" ,c\nd\n", "![d]"},
      {"\"a\"\rb\nd\n", "![d]"},
      {"\"a\nb\"x\nc\nd\n", "![c][d]"},
      {"a\n\"open,b\nc\n", "[a]!"},
      {"a\n\"open\r", "[a]!"},
      // Fields longer than the blocks the reader searches at once, a special byte on either side of
      // a block's end.
      {"fifteen-bytes-x,sixteen-bytes-xx,seventeen-bytes-xx\r\nthirty-one-bytes-long-field-xxx\n",
       "[fifteen-bytes-x|sixteen-bytes-xx|seventeen-bytes-xx][thirty-one-bytes-long-field-xxx]"},
      {"\"quoted, fifteen\",\"a doubled \"\" quote\",\"line\r\nbreak past 16\"\r\n",
       "[quoted, fifteen|a doubled \" quote|line\nbreak past 16]"},
      {"sixteen-bytes-xx\rCR inside a long field\r\n", "[sixteen-bytes-xx\rCR inside a long field]"},
      {"a long unquoted field\"x,y\r\n\"a long quoted field\"x\r\nlong enough to be searched\r\n",
       "!![long enough to be searched]"},
      {"first,\"a quoted field that never ends\r\nnor here", "!"},
      {"no line end after this long field", "[no line end after this long field]"},
  };
  return all;
}

TEST(CsvReader, ReadsTheRules) {
  for (const auto& c : cases()) EXPECT_EQ(readPieces({c.in}), c.out) << "input: " << c.in;
}

TEST(CsvReader, SameResultWhereverTheInputIsSplit) {
  for (const auto& c : cases()) {
    std::string_view in = c.in;
    for (size_t k = 0; k <= in.size(); ++k)
      EXPECT_EQ(readPieces({in.substr(0, k), in.substr(k)}), c.out) << "input: " << c.in << " split at " << k;
    std::vector<std::string_view> bytes;
    for (size_t k = 0; k < in.size(); ++k) bytes.push_back(in.substr(k, 1));
    EXPECT_EQ(readPieces(bytes), c.out) << "input fed byte by byte: " << c.in;
  }
}

TEST(CsvReader, FaultsNameTheirLine) {
  Collector c;
  Reader r(c);
  r.feed("h\n\"a\nb\"x\nc\"\n\"open\n\n");
  r.finish();
  EXPECT_EQ(c.out, "[h]!!!");
  ASSERT_EQ(c.errors.size(), 3u);
  EXPECT_EQ(c.errors[0], "CSV ligne 3: guillemet mal place dans un champ entre guillemets");
  EXPECT_EQ(c.errors[1], "CSV ligne 4: guillemet dans un champ sans guillemets");
  EXPECT_EQ(c.errors[2], "CSV ligne 5: champ entre guillemets jamais ferme");
}

TEST(CsvReader, StopsWhenTheSinkSaysSo) {
  Collector c;
  c.stopAfter = 2;
  Reader r(c);
  EXPECT_FALSE(r.feed("a\nb\"\nc\nd"));
  EXPECT_FALSE(r.feed("e\n"));
  EXPECT_FALSE(r.finish());
  EXPECT_EQ(c.out, "[a]!");
}

}  // namespace
}  // namespace qf::csv
