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

Result<VendorMap> OuiTableBuilder::finish() {
  reader_.finish();
  if (!error_.ok()) return error_.error();
  if (!headerRead_) return Error{std::string(csv::kEndOfInput)};
  return std::move(table_);
}

void OuiTableBuilder::field(std::size_t index, std::string_view text) {
  if (!headerRead_) return headerCell(index, text);
  if (index == assignmentColumn_) key_ = cleanAssignment(text);
  if (index == nameColumn_) name_.assign(text::trimSpace(text));
}

bool OuiTableBuilder::record(std::size_t fields) {
  if (!headerRead_) return endHeader();
  if (fields < fieldsNeeded_ || key_.size() < keyDigits_) return true;
  key_.resize(keyDigits_);
  table_.insert_or_assign(key_, name_);
  return true;
}

bool OuiTableBuilder::malformed(std::string_view error) {
  if (headerRead_) return true;  // a bad record is skipped; only a bad header ends the reading
  error_ = Error{std::string(error)};
  return false;
}

void OuiTableBuilder::headerCell(std::size_t index, std::string_view text) {
  std::string cell = text::toLower(text::trimSpace(text));
  if (cell == "assignment") assignmentCell_ = index;
  if (cell == "organization name") nameCell_ = index;
}

bool OuiTableBuilder::endHeader() {
  headerRead_ = true;
  if (!assignmentCell_ || !nameCell_) {
    error_ = Error{std::string(kUnexpectedFormat)};
    return false;
  }
  assignmentColumn_ = *assignmentCell_;
  nameColumn_ = *nameCell_;
  fieldsNeeded_ = std::max(assignmentColumn_, nameColumn_) + 1;
  return true;
}

}  // namespace qf::vendors
