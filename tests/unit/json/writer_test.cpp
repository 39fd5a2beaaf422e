#include "json/writer.h"

#include <gtest/gtest.h>

namespace qf::json {
namespace {

TEST(JsonWriter, EscapesStringsExactly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<b>", R"("\u003cb\u003e")"},
      {"a&b", R"("a\u0026b")"},
      {"q\"\\", R"("q\"\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x01\x1f\b\f", 4), R"("\u0001\u001f\u0008\u000c")"},
      {"Équipement réseau", "\"Équipement réseau\""},
      {"\xff"
       "a\xc3",
       R"("\ufffda\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // a UTF-16 surrogate is no valid UTF-8
      {"\xf0\x9f\x98\x80\x7f", "\"\xf0\x9f\x98\x80\x7f\""},
  };
  for (const auto& c : cases) {
    std::string out;
    appendEscaped(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(JsonWriter, CompactRecordsListsAndOmittedMembers) {
  Writer w;
  w.beginObject()
      .member("a", "x")
      .memberOmitEmpty("empty", std::string_view())
      .memberOmitEmpty("zero", std::int64_t(0))
      .member("list", std::vector<std::string>{})
      .key("nested")
      .beginArray()
      .number(-3)
      .boolean(false)
      .beginObject()
      .endObject()
      .endArray()
      .endObject();
  EXPECT_EQ(w.str(), R"({"a":"x","list":[],"nested":[-3,false,{}]})");
}

TEST(JsonWriter, IndentedLayout) {
  Writer w(2);
  w.beginObject().key("k").beginObject().member("mac", "AA").member("known", false).endObject();
  w.key("e").beginObject().endObject().key("l").beginArray().string("x").endArray().endObject();
  EXPECT_EQ(w.str(),
            "{\n  \"k\": {\n    \"mac\": \"AA\",\n    \"known\": false\n  },\n  \"e\": {},\n  \"l\": [\n    "
            "\"x\"\n  ]\n}");
  Writer empty(2);
  empty.beginObject().endObject();
  EXPECT_EQ(empty.str(), "{}");
}

}  // namespace
}  // namespace qf::json
