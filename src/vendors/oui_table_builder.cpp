#include "vendors/oui_table_builder.h"

#include <algorithm>

#include "core/ascii.h"
#include "text/unicode.h"

namespace qf::vendors {

std::string cleanAssignment(std::string_view assignment) {
  std::string key;
  for (char c : text::trimSpace(assignment)) {
    if (c == '-' || c == ':') continue;
    key.push_back(ascii::toUpper(c));
  }
  return key;
}

Result<Table> OuiTableBuilder::finish() {
  reader_.finish();
  if (error_) return *error_;
  if (!headerRead_) return Error{std::string(csv::kEndOfInput)};
  return std::move(table_);
}

bool OuiTableBuilder::record(const csv::Record& r) {
  if (!headerRead_) return readHeader(r);
  if (r.size() < fieldsNeeded_) return true;
  std::string key = cleanAssignment(r[assignmentColumn_]);
  if (key.size() < 6) return true;
  key.resize(6);
  table_.insert_or_assign(std::move(key), std::string(text::trimSpace(r[nameColumn_])));
  return true;
}

bool OuiTableBuilder::malformed(std::string_view error) {
  if (headerRead_) return true;  // a bad record is skipped; only a bad header ends the reading
  error_ = Error{std::string(error)};
  return false;
}

bool OuiTableBuilder::readHeader(const csv::Record& r) {
  headerRead_ = true;
  std::optional<std::size_t> assignment, name;
  for (std::size_t i = 0; i < r.size(); ++i) {
    std::string cell = text::toLower(text::trimSpace(r[i]));
    if (cell == "assignment") assignment = i;
    if (cell == "organization name") name = i;
  }
  if (!assignment || !name) {
    error_ = Error{std::string(kUnexpectedFormat)};
    return false;
  }
  assignmentColumn_ = *assignment;
  nameColumn_ = *name;
  fieldsNeeded_ = std::max(*assignment, *name) + 1;
  return true;
}

}  // namespace qf::vendors
