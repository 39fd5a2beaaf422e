#pragma once
// Builds a vendor table from one of the IEEE registry's CSV lists as its bytes arrive: finds the two
// columns by their header cells, then files each record's organisation name under its cleaned
// assignment. The four lists share this one form; they differ only in the length of their keys.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"
#include "vendors/csv_reader.h"
#include "vendors/vendor_table.h"

namespace qf::vendors {

inline constexpr std::string_view kUnexpectedFormat = "format IEEE OUI inattendu";
// About two buckets for each of the four lists' some 46500 entries: growing the table step by step
// costs more than reading the files, and with most buckets empty an insertion seldom walks a chain of
// entries scattered in memory (measured on the first list alone, with three buckets an entry: filling
// the table took about a quarter less time for 0.5 MiB more).
inline constexpr std::size_t kBuckets = 100000;

// The registry's assignment text as a table key: trimmed, "-" and ":" removed, upper-cased. The key
// proper is its first digits, as many as the list's assignments have; a shorter result names none.
std::string cleanAssignment(std::string_view assignment);

class OuiTableBuilder : private csv::Sink {
 public:
  // Files the list's entries under keys of keyDigits characters, into `into` (which keeps what it held).
  explicit OuiTableBuilder(std::size_t keyDigits = vendors::kPrefixDigits, VendorMap into = {})
      : reader_(*this), table_(std::move(into)), keyDigits_(keyDigits) {
    if (table_.bucket_count() < kBuckets) table_.rehash(kBuckets);
  }

  // False once the header has been refused: the rest of the input cannot help.
  bool feed(std::string_view bytes) { return reader_.feed(bytes); }
  // The input has ended: the table, or why the input is not a registry file.
  Result<VendorMap> finish();

 private:
  void field(std::size_t index, std::string_view text) override;
  bool record(std::size_t fields) override;
  bool malformed(std::string_view error) override;
  void headerCell(std::size_t index, std::string_view text);
  bool endHeader();

  csv::Reader reader_;
  VendorMap table_;
  std::size_t keyDigits_;
  bool headerRead_ = false;
  Status error_;
  // Where the header names the two columns; a later cell of the same name replaces an earlier one.
  std::optional<std::size_t> assignmentCell_, nameCell_;
  std::size_t assignmentColumn_ = 0;
  std::size_t nameColumn_ = 0;
  std::size_t fieldsNeeded_ = 0;
  // The current record's two fields, kept until the record proves well formed.
  std::string key_;
  std::string name_;
};

}  // namespace qf::vendors
