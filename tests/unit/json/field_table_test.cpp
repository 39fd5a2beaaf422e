// The member table the readers are written as: which entry a member name reaches, and what a store
// does with each type. The decoders' own cases (tests/unit/json/lenient_reading_test.cpp) cover the rest.
#include <gtest/gtest.h>

#include "json/reader.h"

namespace qf::json {
namespace {

struct Record {
  std::string lower, upper, text;
  bool flag = false;
  std::int64_t count = 0;
};

constexpr Field<Record> kFields[] = {
    {"k", &Record::lower},   {"K", &Record::upper},     {"text", &Record::text},
    {"flag", &Record::flag}, {"count", &Record::count},
};

Record read(std::string_view body, bool& ok) {
  Record r;
  auto parsed = parseWhole(body);
  EXPECT_TRUE(parsed && parsed->isObject()) << body;
  ok = readFields(parsed->asObject(), kFields, r);
  return r;
}

// An exact name reaches its own entry wherever it stands in the table; a name that matches only without
// regard to case (KELVIN SIGN folds onto k) reaches the first entry it matches.
TEST(FieldTable, ExactNameBeforeCaseFold) {
  bool ok = false;
  auto r = read(R"({"K":"upper","k":"lower"})", ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(r.lower, "lower");
  EXPECT_EQ(r.upper, "upper");

  r = read("{\"\xE2\x84\xAA\":\"kelvin\",\"TEXT\":\"t\",\"other\":5}", ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(r.lower, "kelvin");
  EXPECT_EQ(r.upper, "");
  EXPECT_EQ(r.text, "t");
}

TEST(FieldTable, EachTypeStoresAndAWrongTypeClearsOnlyItsField) {
  bool ok = false;
  auto r = read(R"({"text":"a","flag":true,"count":7})", ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(r.text, "a");
  EXPECT_TRUE(r.flag);
  EXPECT_EQ(r.count, 7);

  r = read(R"({"text":"a","flag":true,"count":7,"flag":"yes","count":null,"text":"b"})", ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(r.text, "b");  // members after the wrong one are still stored
  EXPECT_FALSE(r.flag);
  EXPECT_EQ(r.count, 7);  // null leaves the field as it was
}

}  // namespace
}  // namespace qf::json
