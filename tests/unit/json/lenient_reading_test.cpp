// The lenient reading shared by the four JSON inputs: the scan body, the label body, devices.json and
// vendors.json. Each case is run through all four, since each decoder walks the value its own way.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "api/label_request.h"
#include "api/scan_types.h"
#include "registry/devices_file.h"
#include "vendors/vendor_file.h"

namespace qf {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Each input puts `quoted` (a JSON string literal) where the reader takes a text, and hands back the
// text it read, or nothing when the whole value was refused.
struct Input {
  const char* name;
  std::function<std::optional<std::string>(const std::string& quoted)> read;
};

const Input kInputs[] = {
    {"label body",
     [](const std::string& q) -> std::optional<std::string> {
       auto req = decodeLabelRequest(R"({"ip":"10.0.0.1","userLabel":)" + q + "}");
       if (!req || req->IP != "10.0.0.1") return std::nullopt;
       return req->UserLabel;
     }},
    {"scan body",
     [](const std::string& q) -> std::optional<std::string> {
       auto req = readScanRequest(R"({"deep":true,"cidr":)" + q + "}");
       if (!req.Deep) return std::nullopt;  // the body was dropped as a whole
       return req.CIDR;
     }},
    {"devices.json",
     [](const std::string& q) -> std::optional<std::string> {
       auto devices = decodeDevices(R"({"k": {"userLabel": )" + q + R"(, "seenCount": 2}})");
       if (!devices || !devices->count("k") || devices->at("k").SeenCount != 2) return std::nullopt;
       return devices->at("k").UserLabel;
     }},
    {"vendors.json",
     [](const std::string& q) -> std::optional<std::string> {
       auto file = decodeVendorFile(R"({"rows":{"AABBCC":)" + q + R"(,"DDEEFF":"D"}})");
       if (!file || file->Rows.size() != 2) return std::nullopt;
       return file->Rows.at("AABBCC");
     }},
};

TEST(LenientReading, LoneSurrogateEscapesReadAsReplacementCharacter) {
  struct Case {
    std::string quoted, text;
  } cases[] = {
      {R"("\ud83d")", kReplacement},                // a string cut inside an emoji
      {R"("a\uD83Db")", "a" + kReplacement + "b"},  // upper-case hex digits
      {R"("\ude00x")", kReplacement + "x"},         // a low surrogate alone
      {R"("\ud83d\u0041")", kReplacement + "A"},    // high, then an escape that is no low one
      {R"("\ud83d\n")", kReplacement + "\n"},       // high, then another kind of escape
      {R"("\ud83d\ud83d\ude00")", kReplacement + "\xF0\x9F\x98\x80"},  // the second high pairs
      {R"("\ude00\ud83d")", kReplacement + kReplacement},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a proper pair is untouched
      {R"("\\ud83d")", "\\ud83d"},                // an escaped backslash starts no escape
      {R"("\\\ud83d")", "\\" + kReplacement},
  };
  for (const auto& input : kInputs) {
    for (const auto& c : cases) {
      auto text = input.read(c.quoted);
      ASSERT_TRUE(text) << input.name << ": " << c.quoted;
      EXPECT_EQ(*text, c.text) << input.name << ": " << c.quoted;
    }
  }
}

TEST(LenientReading, SurrogateInAMemberNameKeepsTheRest) {
  auto req = decodeLabelRequest(R"({"x\udc00":1,"mac":"aa-bb-cc-dd-ee-ff"})");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->MAC, "aa-bb-cc-dd-ee-ff");
  // Still refused: escapes that are not surrogates but simply broken.
  EXPECT_FALSE(decodeLabelRequest(R"({"mac":"\ud83d\uZZZZ"})"));
  EXPECT_FALSE(decodeLabelRequest(R"({"mac":"\uD8"})"));
}

TEST(LenientReading, DuplicateMembersApplyInDocumentOrder) {
  auto label = [](const std::string& body) {
    auto req = decodeLabelRequest(body);
    return req ? req->MAC : std::string("<invalid>");
  };
  auto cidr = [](const std::string& body) { return readScanRequest(body).CIDR; };
  auto record = [](const std::string& members) {
    auto devices = decodeDevices(R"({"k": )" + members + "}");
    return devices && devices->count("k") ? devices->at("k").MAC : std::string("<invalid>");
  };
  auto vendor = [](const std::string& rows) {
    auto file = decodeVendorFile(rows);
    if (!file) return std::string("<invalid>");
    auto it = file->Rows.find("AABBCC");
    return it == file->Rows.end() ? std::string("<none>") : it->second;
  };
  struct Case {
    std::function<std::string(const std::string&)> read;
    std::string text, expected;
  } cases[] = {
      {label, R"({"mac":"A","MAC":"B","mac":"C"})", "C"},
      {label, R"({"MAC":"B","mac":"A","Mac":"C"})", "C"},
      {label, R"({"mac":"A","mac":null})", "A"},       // null leaves the field as it was
      {label, R"({"mac":5,"mac":"A"})", "<invalid>"},  // a wrong type anywhere refuses the body
      {label, R"({"mac":"A","MAC":true})", "<invalid>"},
      {cidr, R"({"cidr":"A","CIDR":"B","cidr":"C"})", "C"},
      {cidr, R"({"cidr":"A","CIDR":5})", ""},  // the wrongly typed one clears it, the rest stands
      {record, R"({"mac":"A","MAC":"B","mac":"C"})", "C"},
      {record, R"({"mac":"A","MAC":1})", ""},
      {vendor, R"({"rows":{"AABBCC":"A"},"ROWS":{"AABBCC":"B"},"rows":{"AABBCC":"C"}})", "C"},
      {vendor, R"({"rows":{"AABBCC":"A","DDEEFF":"D","AABBCC":"C"}})", "C"},
      {vendor, R"({"rows":{"AABBCC":"A"},"Rows":{"DDEEFF":"D"}})", "<none>"},  // replaced whole
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.text;

  auto updated = decodeVendorFile(
      R"({"updated":"2024-01-01T00:00:00Z","UPDATED":"2024-02-01T00:00:00Z","updated":"2024-03-01T00:00:00Z"})");
  ASSERT_TRUE(updated);
  EXPECT_EQ(formatTimeNanos(updated->Updated), "2024-03-01T00:00:00Z");

  // Top-level names of devices.json are keys, taken exactly: the later of two equal names wins.
  auto devices = decodeDevices(R"({"k": {"ip": "1"}, "K": {"ip": "3"}, "k": {"ip": "2"}})");
  ASSERT_TRUE(devices);
  EXPECT_EQ(devices->size(), 2u);
  EXPECT_EQ(devices->at("k").IP, "2");
  EXPECT_EQ(devices->at("K").IP, "3");
}

}  // namespace
}  // namespace qf
