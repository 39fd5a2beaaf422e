#pragma once
// A streaming CSV reader: fed the input in pieces of any size as it arrives, it hands each field, then
// the end of each record (or the news that a record is malformed), to its sink, holding no more than the
// field being read.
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

namespace qf::csv {

// What the reader reports when the input ends before its first record.
inline constexpr std::string_view kEndOfInput = "EOF";

// Fields are handed over one by one as each ends, so the reader holds no list of a record's fields: a
// record of millions of empty fields costs no more than its longest field. A record's fields are final
// only once record() confirms them; malformed() voids those handed over since the last record.
class Sink {
 public:
  virtual ~Sink() = default;
  // The next field of the record being read, numbered from 0; the text is valid only during the call.
  virtual void field(std::size_t index, std::string_view text) = 0;
  // The fields handed over since the last record or fault (`fields` of them) form a well-formed record.
  // Each returns false to stop the reading: the reader then reports nothing more.
  virtual bool record(std::size_t fields) = 0;
  virtual bool malformed(std::string_view error) = 0;
};

// Fields are handed over as views of the input piece itself wherever they can be: only a field that a
// piece leaves unfinished is copied, raw, to be completed by the next pieces, and only a field whose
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

  bool read(const char*& p, const char* end);
  bool startRecord(const char*& p, const char* end);
  bool readPlainFields(const char*& p, const char* end);
  bool readUnquoted(const char*& p, const char* end);
  void readQuoted(const char*& p, const char* end);
  bool afterQuote(const char*& p);
  void skipLine(const char*& p, const char* end);
  bool feedCarried(std::string_view& bytes);
  void carry(const char* p, const char* end);
  bool inField() const;
  const char* keptFrom(const char* p) const;

  std::size_t at(const char* p) const { return static_cast<std::size_t>(p - raw_); }
  void rebuildUpTo(const char* p);
  bool separatorAt(const char*& p, const char* fieldEnd);
  bool lineEndAt(const char*& p, const char* fieldEnd);
  void endField(const char* p);
  void emit(std::string_view text);
  bool endRecord();
  bool fault(std::size_t line, std::string_view what);

  Sink& sink_;
  State state_ = State::RecordStart;
  bool stopped_ = false;
  bool open_ = false;           // a piece ended inside a record (or on a CR): the next ones complete it
  const char* raw_ = nullptr;   // where the offsets below count from: in the piece, or carried_'s start
  std::string carried_;         // the raw bytes of the field (or CR) that a piece left unfinished
  std::size_t resumeAt_ = 0;    // where reading goes on in carried_
  std::size_t fieldBegin_ = 0;  // offset of the current field's text (or its part not yet rebuilt)
  std::size_t fields_ = 0;      // fields of the current record handed over so far
  bool rebuilding_ = false;     // the current field's text so far is in rebuilt_
  std::string rebuilt_;
  std::size_t line_ = 1;        // line of the byte being read
  std::size_t recordLine_ = 1;  // line where the current record began
};

}  // namespace qf::csv
