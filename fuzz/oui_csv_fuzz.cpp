// The IEEE registry's CSV as the import reads it: the bytes fed whole, one at a time, and in pieces
// whose sizes come from the input, must give the same records, the same faults and the same table,
// with the keys of any of the registry's lists (whole prefixes, and the finer blocks of 7 and 9 digits).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "vendors/csv_reader.h"
#include "vendors/oui_table_builder.h"

namespace {

using namespace qf;
using fuzz::check;

// Every record and fault in order, with its field boundaries; stops the reading when told.
class Transcript : public csv::Sink {
 public:
  explicit Transcript(std::size_t stopAfter) : left_(stopAfter) {}
  std::vector<std::vector<std::string>> events;

  void field(std::size_t index, std::string_view text) override {
    check(index == fields_.size(), "a field out of order");
    fields_.emplace_back(text);
  }
  bool record(std::size_t fields) override {
    check(fields == fields_.size(), "a record's count is not its fields'");
    events.push_back(std::move(fields_));
    fields_.clear();
    return --left_ > 0;
  }
  bool malformed(std::string_view error) override {
    fields_.clear();
    events.push_back({"!fault", std::string(error)});
    return --left_ > 0;
  }

 private:
  std::size_t left_;
  std::vector<std::string> fields_;  // of the record being read
};

// Piece sizes from 1 to 64, drawn from a generator seeded by the input, so each input always splits
// the same way and every change to it may move the split points.
std::vector<std::string_view> pieces(std::string_view bytes, std::size_t oneByte) {
  std::vector<std::string_view> out;
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ bytes.size();
  for (unsigned char c : bytes) state = (state ^ c) * 0x100000001B3ull;
  while (!bytes.empty()) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    std::size_t n = oneByte ? 1 : 1 + state % 64;
    n = std::min(n, bytes.size());
    out.push_back(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return out;
}

std::vector<std::vector<std::string>> readRecords(const std::vector<std::string_view>& in, std::size_t stop) {
  Transcript t(stop);
  csv::Reader reader(t);
  for (auto piece : in)
    if (!reader.feed(piece)) break;
  reader.finish();
  return t.events;
}

std::string tableText(const std::vector<std::string_view>& in, std::size_t keyDigits) {
  vendors::OuiTableBuilder builder(keyDigits);
  for (auto piece : in)
    if (!builder.feed(piece)) break;
  auto table = builder.finish();
  if (!table) return "error: " + table.error().text;
  std::vector<std::pair<std::string, std::string>> rows(table->begin(), table->end());
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const auto& [k, v] : rows) {
    check(k.size() == keyDigits, "a key of another length than the list's");
    out += k + "=" + v + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto bytes = fuzz::text(data, size);
  std::vector<std::string_view> whole{bytes};
  // A sink that stops early must stop the reading at the same event however the bytes arrive.
  std::size_t stop = size == 0 ? 1 : 1 + data[size - 1] % 8;
  for (std::size_t limit : {std::size_t(-1), stop}) {
    auto expected = readRecords(whole, limit);
    check(readRecords(pieces(bytes, 1), limit) == expected, "the records differ when fed one byte at a time");
    check(readRecords(pieces(bytes, 0), limit) == expected, "the records differ when fed in pieces");
  }
  // The key length of one of the lists, so that inputs cover all three (each table costs a large
  // bucket array, and three of them per input keep the runs as fast as with one list).
  const std::size_t lengths[] = {vendors::kPrefixDigits, vendors::kMediumBlockDigits,
                                 vendors::kSmallBlockDigits};
  const std::size_t digits = lengths[size % 3];
  std::string table = tableText(whole, digits);
  check(tableText(pieces(bytes, 1), digits) == table, "the table differs when fed one byte at a time");
  check(tableText(pieces(bytes, 0), digits) == table, "the table differs when fed in pieces");
  return 0;
}
