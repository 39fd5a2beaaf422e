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
  std::size_t size() const { return fields_.size(); }
  std::string_view operator[](std::size_t i) const { return fields_[i]; }

 private:
  friend class Reader;
  std::vector<std::string_view> fields_;
};

class Sink {
 public:
  virtual ~Sink() = default;
  // Each returns false to stop the reading: the reader then reports nothing more.
  virtual bool record(const Record& r) = 0;
  virtual bool malformed(std::string_view error) = 0;
};

// Fields are handed over as views of the input piece itself wherever they can be: only a record that
// a piece leaves unfinished is copied, raw, to be completed by the next pieces, and only a field whose
// text differs from its bytes (a doubled quote, a folded CR LF) is rebuilt in a buffer.
class Reader {
 public:
  explicit Reader(Sink& sink) : sink_(sink) {}

  // The next bytes of the input. False once the sink has stopped the reading.
  bool feed(std::string_view bytes);
  // The input has ended: completes the last record. False when the sink stopped the reading.
  bool finish();

 private:
  enum class State : unsigned char { RecordStart, FieldStart, Unquoted, Quoted, QuoteSeen, SkipLine };

  // Where a field's text lies: an offset range in the raw record, or in rebuilt_.
  struct Span {
    std::size_t begin, end;
    bool rebuilt;
  };

  bool read(const char*& p, const char* end);
  bool startRecord(const char*& p, const char* end);
  bool readPlainRecord(const char*& p, const char* end);
  bool readUnquoted(const char*& p, const char* end);
  void readQuoted(const char*& p, const char* end);
  bool afterQuote(const char*& p);
  void skipLine(const char*& p, const char* end);
  bool feedCarried(std::string_view& bytes);
  void carry(const char* p, const char* end);

  std::size_t at(const char* p) const { return static_cast<std::size_t>(p - raw_); }
  void rebuildUpTo(const char* p);
  void endField(const char* p);
  bool endRecord();
  bool fault(std::size_t line, std::string_view what);

  Sink& sink_;
  Record record_;
  std::vector<Span> spans_;
  State state_ = State::RecordStart;
  bool stopped_ = false;
  const char* raw_ = nullptr;     // the current record's first byte, in the piece or in carried_
  std::string carried_;           // the raw bytes of a record that a piece left unfinished
  std::size_t resumeAt_ = 0;      // where reading goes on in carried_
  std::size_t fieldBegin_ = 0;    // offset of the current field's text in the raw record
  bool rebuilding_ = false;       // the current field's text so far is in rebuilt_ ...
  std::size_t rebuiltBegin_ = 0;  // ... from this offset
  std::string rebuilt_;
  std::size_t line_ = 1;        // line of the byte being read
  std::size_t recordLine_ = 1;  // line where the current record began
};

}  // namespace qf::csv
