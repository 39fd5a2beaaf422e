#include "vendors/csv_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace qf::csv {

namespace {

// The index of the first nonzero byte of a word loaded from memory.
int firstByte(std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(w) / 8;
  return std::countl_zero(w) / 8;
}

// The first byte in [p, end) that is one of Stops, or end. Fields are mostly tens of plain bytes, so
// they are searched sixteen bytes at a time.
template <char... Stops>
[[gnu::always_inline]] inline const char* findStop(const char* p, const char* end) {
  using Block = unsigned char __attribute__((vector_size(16)));
  for (; end - p >= 16; p += 16) {
    Block block;
    std::memcpy(&block, p, sizeof block);
    auto hits = ((block == static_cast<unsigned char>(Stops)) | ...);
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    if (halves[0]) return p + firstByte(halves[0]);
    if (halves[1]) return p + 8 + firstByte(halves[1]);
  }
  while (p != end && !((*p == Stops) || ...)) ++p;
  return p;
}

std::string lineError(std::size_t line, std::string_view what) {
  return "CSV ligne " + std::to_string(line) + ": " + std::string(what);
}

// A CR is judged by the byte after it, so one that ends the bytes at hand waits for more input.
bool waitsForNextByte(const char* p, const char* end) {
  return end - p == 1 && *p == '\r';
}

}  // namespace

bool Reader::feed(std::string_view bytes) {
  if (stopped_) return false;
  if (!carried_.empty()) {
    if (!feedCarried(bytes)) return false;
    if (!carried_.empty()) return true;
  }
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  if (!read(p, end)) return false;
  carry(p, end);
  return true;
}

// Completes the record that earlier pieces left unfinished, adding the piece a line at a time: a
// record ends only at an LF, so once carried_ ends with one the record is through or still open.
bool Reader::feedCarried(std::string_view& bytes) {
  while (!bytes.empty()) {
    std::size_t lf = bytes.find('\n');
    std::size_t take = lf == std::string_view::npos ? bytes.size() : lf + 1;
    carried_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    raw_ = carried_.data();
    const char* p = raw_ + resumeAt_;
    const char* end = raw_ + carried_.size();
    if (!read(p, end)) return false;
    if (state_ == State::SkipLine || (state_ == State::RecordStart && p == end)) {
      carried_.clear();
      return true;
    }
    resumeAt_ = at(p);
  }
  return true;
}

// Keeps what the next piece needs: the raw bytes of the open record, or a CR that must wait.
void Reader::carry(const char* p, const char* end) {
  if (state_ == State::SkipLine) return;
  if (state_ == State::RecordStart) {
    if (p == end) return;
    raw_ = p;
  }
  resumeAt_ = at(p);
  carried_.assign(raw_, end);
  raw_ = carried_.data();
}

bool Reader::finish() {
  if (stopped_) return false;
  if (carried_.empty()) return true;    // no record is open
  const char* stop = raw_ + resumeAt_;  // the end of the input, or a CR there, which is dropped
  switch (state_) {
    case State::RecordStart:
    case State::SkipLine:
      return true;
    case State::Quoted:
      return fault(recordLine_, "champ entre guillemets jamais ferme");
    case State::FieldStart:
      fieldBegin_ = at(stop);
      [[fallthrough]];
    case State::Unquoted:
      endField(stop);
      return endRecord();
    case State::QuoteSeen:
      endField(stop - 1);
      return endRecord();
  }
  return true;
}

// Reads [p, end) and leaves p at its end, or at a final CR that waits for the next byte.
bool Reader::read(const char*& p, const char* end) {
  while (p != end && !waitsForNextByte(p, end)) {
    bool go = true;
    switch (state_) {
      case State::RecordStart:
        go = startRecord(p, end);
        break;
      case State::FieldStart:
        if (*p == '"') {
          state_ = State::Quoted;
          fieldBegin_ = at(++p);
          break;
        }
        state_ = State::Unquoted;
        fieldBegin_ = at(p);
        [[fallthrough]];
      case State::Unquoted:
        go = readUnquoted(p, end);
        break;
      case State::Quoted:
        readQuoted(p, end);
        break;
      case State::QuoteSeen:
        go = afterQuote(p);
        break;
      case State::SkipLine:
        skipLine(p, end);
        break;
    }
    if (!go) return false;
  }
  return true;
}

// At a line's first byte, which is not a waiting CR: skips an empty line or reads a record.
bool Reader::startRecord(const char*& p, const char* end) {
  if (*p == '\n' || (p[0] == '\r' && p[1] == '\n')) {
    p += *p == '\r' ? 2 : 1;
    ++line_;
    return true;
  }
  raw_ = p;
  spans_.clear();
  rebuilt_.clear();
  rebuilding_ = false;
  recordLine_ = line_;
  state_ = State::FieldStart;
  if (!readPlainRecord(p, end)) return true;
  state_ = State::RecordStart;
  if (!sink_.record(record_)) stopped_ = true;
  return !stopped_;
}

// Reads at once a record of the usual kind: within [p, end), ended by LF or CR LF, each field
// unquoted or quoted with neither a doubled quote nor a line break inside. Any other record is left
// untouched to the byte by byte rules, which then read it from its start.
bool Reader::readPlainRecord(const char*& p, const char* end) {
  record_.fields_.clear();
  const char* q = p;
  for (;;) {
    if (*q == '"') {
      const char* close = findStop<'"', '\n', '\r'>(q + 1, end);
      if (end - close < 2 || *close != '"') return false;
      record_.fields_.emplace_back(q + 1, close - q - 1);
      q = close + 1;
      if (*q != ',' && *q != '\n' && *q != '\r') return false;
    } else {
      const char* stop = findStop<',', '\n', '"', '\r'>(q, end);
      if (stop == end || *stop == '"') return false;
      record_.fields_.emplace_back(q, stop - q);
      q = stop;
    }
    if (*q == '\r' && (end - q < 2 || q[1] != '\n')) return false;
    if (*q != ',') break;
    if (++q == end) return false;
  }
  p = q + (*q == '\r' ? 2 : 1);
  ++line_;
  return true;
}

bool Reader::readUnquoted(const char*& p, const char* end) {
  p = findStop<',', '\n', '"', '\r'>(p, end);
  if (p == end || waitsForNextByte(p, end)) return true;
  const char* fieldEnd = p;
  switch (*p) {
    case ',':
      endField(fieldEnd);
      ++p;
      state_ = State::FieldStart;
      return true;
    case '"':
      return fault(line_, "guillemet dans un champ sans guillemets");
    case '\r':
      ++p;
      if (*p != '\n') return true;  // a lone CR is data
      [[fallthrough]];
    default:  // '\n'
      endField(fieldEnd);
      ++p;
      ++line_;
      return endRecord();
  }
}

void Reader::readQuoted(const char*& p, const char* end) {
  p = findStop<'"', '\n', '\r'>(p, end);
  if (p == end || waitsForNextByte(p, end)) return;
  switch (*p) {
    case '"':
      state_ = State::QuoteSeen;
      break;
    case '\n':
      ++line_;
      break;
    default:  // '\r': before an LF it is left out of the text, as CR LF reads as LF
      if (p[1] == '\n') {
        rebuildUpTo(p);
        fieldBegin_ = at(p + 1);
      }
  }
  ++p;
}

// Just after a closing quote, at a byte that is not a waiting CR.
bool Reader::afterQuote(const char*& p) {
  const char* quote = p - 1;
  switch (*p) {
    case '"':  // a doubled quote stands for one: the text keeps the first
      rebuildUpTo(p);
      fieldBegin_ = at(++p);
      state_ = State::Quoted;
      return true;
    case ',':
      endField(quote);
      ++p;
      state_ = State::FieldStart;
      return true;
    case '\r':
      if (p[1] != '\n') break;
      ++p;
      [[fallthrough]];
    case '\n':
      endField(quote);
      ++p;
      ++line_;
      return endRecord();
  }
  return fault(line_, "guillemet mal place dans un champ entre guillemets");
}

void Reader::skipLine(const char*& p, const char* end) {
  const void* lf = std::memchr(p, '\n', end - p);
  if (!lf) {
    p = end;
    return;
  }
  p = static_cast<const char*>(lf) + 1;
  ++line_;
  state_ = State::RecordStart;
}

// The current field's text so far moves to rebuilt_, so that bytes of the raw record can be left out.
void Reader::rebuildUpTo(const char* p) {
  if (!rebuilding_) rebuiltBegin_ = rebuilt_.size();
  rebuilding_ = true;
  rebuilt_.append(raw_ + fieldBegin_, p);
}

void Reader::endField(const char* p) {
  if (rebuilding_) {
    rebuildUpTo(p);
    spans_.push_back({rebuiltBegin_, rebuilt_.size(), true});
    rebuilding_ = false;
    return;
  }
  spans_.push_back({fieldBegin_, at(p), false});
}

bool Reader::endRecord() {
  state_ = State::RecordStart;
  record_.fields_.clear();
  for (const Span& s : spans_)
    record_.fields_.emplace_back((s.rebuilt ? rebuilt_.data() : raw_) + s.begin, s.end - s.begin);
  if (!sink_.record(record_)) stopped_ = true;
  return !stopped_;
}

bool Reader::fault(std::size_t line, std::string_view what) {
  state_ = State::SkipLine;
  if (!sink_.malformed(lineError(line, what))) stopped_ = true;
  return !stopped_;
}

}  // namespace qf::csv
