#include "vendors/csv_reader.h"

#include <array>
#include <cstring>

namespace qf::csv {

namespace {

// Bytes that end a run of plain field bytes, one table per kind of field. A CR stops both runs: it
// may be the first half of a line end.
constexpr std::array<bool, 256> stopTable(std::string_view stops) {
  std::array<bool, 256> t{};
  for (char c : stops) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr auto kUnquotedStops = stopTable(",\n\"\r");
constexpr auto kQuotedStops = stopTable("\n\"\r");

const char* skipPlain(const char* p, const char* end, const std::array<bool, 256>& stops) {
  while (p != end && !stops[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

std::string lineError(std::size_t line, std::string_view what) {
  return "CSV ligne " + std::to_string(line) + ": " + std::string(what);
}

}  // namespace

bool Reader::feed(std::string_view bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  if (stopped_) return false;
  if (pendingCR_ && p != end) {
    pendingCR_ = false;
    if (*p != '\n' && !step('\r')) return false;
  }
  while (p != end) {
    // Runs of plain bytes are copied whole; only the bytes that can change the state go through step.
    if (state_ == State::Unquoted || state_ == State::Quoted) {
      const char* run = skipPlain(p, end, state_ == State::Unquoted ? kUnquotedStops : kQuotedStops);
      record_.bytes_.append(p, run);
      p = run;
      if (p == end) break;
    } else if (state_ == State::SkipLine) {
      const void* lf = std::memchr(p, '\n', end - p);
      if (!lf) break;
      p = static_cast<const char*>(lf);
    }
    char c = *p++;
    if (c == '\r') {
      if (p == end) {
        pendingCR_ = true;
        break;
      }
      if (*p == '\n') continue;  // CR LF counts as LF
    }
    if (!step(c)) return false;
  }
  return true;
}

bool Reader::finish() {
  if (stopped_) return false;
  pendingCR_ = false;  // a CR at the very end of the input is dropped
  switch (state_) {
    case State::RecordStart:
    case State::SkipLine:
      return true;
    case State::Quoted:
      return fault(recordLine_, "champ entre guillemets jamais ferme");
    case State::FieldStart:
    case State::Unquoted:
    case State::QuoteSeen:
      return endField() && endRecord();
  }
  return true;
}

// One byte of the input after line-end folding: a CR that reaches here is data.
bool Reader::step(char c) {
  switch (state_) {
    case State::RecordStart:
      if (c == '\n') {  // an empty line
        ++line_;
        return true;
      }
      record_.bytes_.clear();
      record_.ends_.clear();
      recordLine_ = line_;
      state_ = State::FieldStart;
      [[fallthrough]];
    case State::FieldStart:
      if (c == '"') {
        state_ = State::Quoted;
        return true;
      }
      state_ = State::Unquoted;
      [[fallthrough]];
    case State::Unquoted:
      if (c == ',') return endField();
      if (c == '\n') {
        ++line_;
        return endField() && endRecord();
      }
      if (c == '"') return fault(line_, "guillemet dans un champ sans guillemets");
      record_.bytes_.push_back(c);
      return true;
    case State::Quoted:
      if (c == '"') {
        state_ = State::QuoteSeen;
        return true;
      }
      if (c == '\n') ++line_;
      record_.bytes_.push_back(c);
      return true;
    case State::QuoteSeen:
      if (c == '"') {  // a doubled quote stands for one
        record_.bytes_.push_back('"');
        state_ = State::Quoted;
        return true;
      }
      if (c == ',') return endField();
      if (c == '\n') {
        ++line_;
        return endField() && endRecord();
      }
      return fault(line_, "guillemet mal place dans un champ entre guillemets");
    case State::SkipLine:
      if (c == '\n') {
        ++line_;
        state_ = State::RecordStart;
      }
      return true;
  }
  return true;
}

bool Reader::endField() {
  record_.ends_.push_back(record_.bytes_.size());
  state_ = State::FieldStart;
  return true;
}

bool Reader::endRecord() {
  state_ = State::RecordStart;
  if (!sink_.record(record_)) stopped_ = true;
  return !stopped_;
}

bool Reader::fault(std::size_t line, std::string_view what) {
  state_ = State::SkipLine;
  if (!sink_.malformed(lineError(line, what))) stopped_ = true;
  return !stopped_;
}

}  // namespace qf::csv
