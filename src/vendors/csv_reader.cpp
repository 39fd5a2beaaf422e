#include "vendors/csv_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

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
  if (open_) {
    if (!feedCarried(bytes)) return false;
    if (open_) return true;
  }
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  if (!read(p, end)) return false;
  carry(p, end);
  return true;
}

// Completes the record that earlier pieces left open, adding the piece a line at a time: a record ends
// only at an LF, so once carried_ ends with one the record is through or still open.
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
      open_ = false;
      return true;
    }
    // The fields read meanwhile have been handed over: only the open one is kept.
    const char* from = keptFrom(p);
    const char* base = carried_.data();
    if (inField()) fieldBegin_ = static_cast<std::size_t>(raw_ + fieldBegin_ - from);
    resumeAt_ = static_cast<std::size_t>(p - from);
    carried_.erase(0, static_cast<std::size_t>(from - base));
    raw_ = carried_.data();
  }
  return true;
}

// Keeps what the next piece needs: the raw bytes of the open field, or a CR that must wait.
void Reader::carry(const char* p, const char* end) {
  if (state_ == State::SkipLine || (state_ == State::RecordStart && p == end)) return;
  const char* from = keptFrom(p);
  if (inField()) fieldBegin_ = static_cast<std::size_t>(raw_ + fieldBegin_ - from);
  resumeAt_ = static_cast<std::size_t>(p - from);
  carried_.assign(from, end);
  raw_ = carried_.data();
  open_ = true;
}

bool Reader::inField() const {
  return state_ == State::Unquoted || state_ == State::Quoted || state_ == State::QuoteSeen;
}

// The first byte that reading on from p still needs: the open field's text not yet rebuilt, else p.
const char* Reader::keptFrom(const char* p) const {
  return inField() ? raw_ + fieldBegin_ : p;
}

bool Reader::finish() {
  if (stopped_) return false;
  if (!open_) return true;  // no record is open
  open_ = false;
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
  fields_ = 0;
  rebuilt_.clear();
  rebuilding_ = false;
  recordLine_ = line_;
  state_ = State::FieldStart;
  if (!readPlainFields(p, end)) return true;
  return endRecord();
}

// Reads at once the fields of the usual kind: unquoted, or quoted with neither a doubled quote nor a
// line break inside, each followed within [p, end) by a separator, LF or CR LF. True when that reached
// the record's end; otherwise p is left at the first field of another kind, which the byte by byte
// rules read on from.
bool Reader::readPlainFields(const char*& p, const char* end) {
  const char* q = p;
  for (;;) {
    const char *text = q, *textEnd, *after;
    if (*q == '"') {
      const char* close = findStop<'"', '\n', '\r'>(q + 1, end);
      if (end - close < 2 || *close != '"') break;
      text = q + 1;
      textEnd = close;
      after = close + 1;
      if (*after != ',' && *after != '\n' && *after != '\r') break;
    } else {
      const char* stop = findStop<',', '\n', '"', '\r'>(q, end);
      if (stop == end || *stop == '"') break;
      textEnd = after = stop;
    }
    if (*after == '\r' && (end - after < 2 || after[1] != '\n')) break;
    emit(std::string_view(text, static_cast<std::size_t>(textEnd - text)));
    if (*after != ',') {
      p = after + (*after == '\r' ? 2 : 1);
      ++line_;
      return true;
    }
    q = after + 1;
    if (q == end) break;
  }
  p = q;
  return false;
}

bool Reader::readUnquoted(const char*& p, const char* end) {
  p = findStop<',', '\n', '"', '\r'>(p, end);
  if (p == end || waitsForNextByte(p, end)) return true;
  const char* fieldEnd = p;
  switch (*p) {
    case ',':
      return separatorAt(p, fieldEnd);
    case '"':
      return fault(line_, "guillemet dans un champ sans guillemets");
    case '\r':
      ++p;
      if (*p != '\n') return true;  // a lone CR is data
      [[fallthrough]];
    default:  // '\n'
      return lineEndAt(p, fieldEnd);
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
      return separatorAt(p, quote);
    case '\r':
      if (p[1] != '\n') break;
      ++p;
      [[fallthrough]];
    case '\n':
      return lineEndAt(p, quote);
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

// The current field's text so far moves to rebuilt_, so that bytes of the raw input can be left out.
void Reader::rebuildUpTo(const char* p) {
  rebuilding_ = true;
  rebuilt_.append(raw_ + fieldBegin_, p);
}

// p is at the separator after a field whose text ends at fieldEnd.
bool Reader::separatorAt(const char*& p, const char* fieldEnd) {
  endField(fieldEnd);
  ++p;
  state_ = State::FieldStart;
  return true;
}

// p is at the LF that ends the record, whose last field's text ends at fieldEnd.
bool Reader::lineEndAt(const char*& p, const char* fieldEnd) {
  endField(fieldEnd);
  ++p;
  ++line_;
  return endRecord();
}

void Reader::endField(const char* p) {
  if (!rebuilding_) {
    emit(std::string_view(raw_ + fieldBegin_, at(p) - fieldBegin_));
    return;
  }
  rebuildUpTo(p);
  emit(rebuilt_);
  rebuilt_.clear();
  rebuilding_ = false;
}

void Reader::emit(std::string_view text) {
  sink_.field(fields_++, text);
}

bool Reader::endRecord() {
  state_ = State::RecordStart;
  std::size_t fields = std::exchange(fields_, 0);
  if (!sink_.record(fields)) stopped_ = true;
  return !stopped_;
}

bool Reader::fault(std::size_t line, std::string_view what) {
  state_ = State::SkipLine;
  fields_ = 0;
  if (!sink_.malformed(lineError(line, what))) stopped_ = true;
  return !stopped_;
}

}  // namespace qf::csv
