#pragma once
// A streaming CSV reader: fed the input in pieces of any size as it arrives, it hands each record (or
// the news that a record is malformed) to its sink, holding no more than the record being read.
//
// The rules are strict RFC 4180 quoting with these particulars: "," separates fields and leading
// blanks belong to the field; a record ends at LF, CR LF counts as LF and a CR at the very end of the
// input is dropped; empty lines are skipped; a field that begins with a double quote is quoted and may
// hold separators, doubled quotes and line breaks; records may have any number of fields. A quote in
// an unquoted field, a closing quote followed by anything but a quote, a separator or the line end,
// or a quoted field still open at the end of the input make the record malformed; reading goes on
// after the line where the fault was found. A byte-order mark is data like any other byte.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qf::csv {

// What the reader reports when the input ends before its first record.
inline constexpr std::string_view kEndOfInput = "EOF";

// One record, valid only during the sink's call.
class Record {
 public:
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }

 private:
  friend class Reader;
  std::string bytes_;              // every field of the record, back to back
  std::vector<std::size_t> ends_;  // where each field ends in bytes_
};

class Sink {
 public:
  virtual ~Sink() = default;
  // Each returns false to stop the reading: the reader then reports nothing more.
  virtual bool record(const Record& r) = 0;
  virtual bool malformed(std::string_view error) = 0;
};

class Reader {
 public:
  explicit Reader(Sink& sink) : sink_(sink) {}

  // The next bytes of the input. False once the sink has stopped the reading.
  bool feed(std::string_view bytes);
  // The input has ended: completes the last record. False when the sink stopped the reading.
  bool finish();

 private:
  enum class State : unsigned char { RecordStart, FieldStart, Unquoted, Quoted, QuoteSeen, SkipLine };

  bool step(char c);
  bool endField();
  bool endRecord();
  bool fault(std::size_t line, std::string_view what);

  Sink& sink_;
  Record record_;
  State state_ = State::RecordStart;
  bool pendingCR_ = false;  // a CR ended the last piece: data, unless an LF or the end follows
  bool stopped_ = false;
  std::size_t line_ = 1;        // line of the byte being read
  std::size_t recordLine_ = 1;  // line where the current record began
};

}  // namespace qf::csv
