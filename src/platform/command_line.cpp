#include "platform/command_line.h"

namespace qf::platform {

namespace {

// Backslashes are literal except in a run that ends at a quote, where each pair gives one backslash;
// so a run before an escaped quote, or before the closing quote, is doubled.
void appendQuoted(std::string& out, std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    out += arg;
    return;
  }
  out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
}

}  // namespace

std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
  // The program name is read by other rules (up to the next quote, no escapes); a path cannot hold a
  // quote, so quoting it whole is always right.
  std::string out;
  out += '"';
  out += program;
  out += '"';
  for (const auto& arg : args) {
    out += ' ';
    appendQuoted(out, arg);
  }
  return out;
}

}  // namespace qf::platform
